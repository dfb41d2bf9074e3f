#include "sdk/driverapi/trustedfile.h"

#include <limits.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace korsdk {

namespace {

bool othersMayWrite(const struct stat& info) { return (info.st_mode & (S_IWGRP | S_IWOTH)) != 0; }

bool ownedByRootOrUser(const struct stat& info) { return info.st_uid == 0 || info.st_uid == ::geteuid(); }

// A folder that others may write lets them rename another file into this
// one's place, unless it is sticky and the file is root's or the user's
// (checked before).
std::string untrustedFolderReason(const std::string& path) {
  std::filesystem::path folder = std::filesystem::path(path).parent_path();
  if (folder.empty()) {
    folder = ".";
  }
  struct stat folderInfo {};
  if (::stat(folder.c_str(), &folderInfo) != 0) {
    return "its folder cannot be examined";
  }
  if (othersMayWrite(folderInfo) && (folderInfo.st_mode & S_ISVTX) == 0) {
    return "group or others may write its folder";
  }
  if (!ownedByRootOrUser(folderInfo)) {
    return "its folder belongs to neither root nor this user";
  }
  return {};
}

}  // namespace

std::string untrustedFileReason(const struct stat& info, const std::string& path, int fd) {
  if (!ownedByRootOrUser(info)) {
    return "it belongs to neither root nor this user";
  }
  if (othersMayWrite(info)) {
    return "group or others may write it";
  }
  if (std::string reason = untrustedFolderReason(path); !reason.empty()) {
    return reason;
  }
  // Reached through a link, the file lies in another folder, which decides
  // as much: the one the kernel opened.
  if (fd >= 0) {
    char real[PATH_MAX];
    const std::string descriptor = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = ::readlink(descriptor.c_str(), real, sizeof real - 1);
    if (length <= 0) {
      return "its folder cannot be examined";
    }
    real[length] = '\0';
    if (path != real) {
      return untrustedFolderReason(real);
    }
  }
  return {};
}

}  // namespace korsdk
