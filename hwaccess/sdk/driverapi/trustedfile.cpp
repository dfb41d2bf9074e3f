#include "sdk/driverapi/trustedfile.h"

#include <unistd.h>

#include <filesystem>

namespace korsdk {

namespace {

bool othersMayWrite(const struct stat& info) { return (info.st_mode & (S_IWGRP | S_IWOTH)) != 0; }

bool ownedByRootOrUser(const struct stat& info) { return info.st_uid == 0 || info.st_uid == ::geteuid(); }

}  // namespace

std::string untrustedFileReason(const struct stat& info, const std::string& path) {
  if (!ownedByRootOrUser(info)) {
    return "it belongs to neither root nor this user";
  }
  if (othersMayWrite(info)) {
    return "group or others may write it";
  }
  // A folder that others may write lets them rename another file into this
  // one's place, unless it is sticky and the file is root's or the user's
  // (checked above).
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

}  // namespace korsdk
