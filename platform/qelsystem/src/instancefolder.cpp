/*
 * Chooses and checks the folder that holds the single-instance lock and socket, and builds the
 * paths of both. The search tries the override, then the runtime folder, then a folder of its own
 * under the temporary folder, and yields an empty string when it finds none it accepts. The path
 * builders pass that empty string on, so a caller can test just the final path. Checks use lstat,
 * so a link is judged as itself and not by its target. The override text is the shared state,
 * guarded by a mutex.
 */
#include "instancefolder.h"

#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>

#include "problemreport.h"

namespace QEL::InstanceFolder {

namespace {

std::mutex overrideMutex;
std::string overrideFolder;

// Returns a copy, so the mutex is not held during the file system checks that follow.
std::string givenOverride() {
  std::lock_guard lock(overrideMutex);
  return overrideFolder;
}

// The name becomes part of a path, where a slash or a dot name would lead to another place than an
// entry in the folder.
bool isUsableName(const std::string& name) {
  return !name.empty() && name.find('/') == std::string::npos && name != "." && name != "..";
}

// A relative value counts as unset, since it would mean a different folder in each working
// directory.
std::string absoluteVariable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] == '/' ? std::string(value) : std::string();
}

// False (with the reason) unless folder is a folder of this user, not a
// link, with none of the forbidden mode bits.
bool isUsersAlone(const std::string& folder, mode_t forbidden, std::string& problem) {
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0) {
    problem = "cannot be reached";
    return false;
  }
  if (S_ISLNK(info.st_mode)) {
    problem = "is a symbolic link";
  } else if (!S_ISDIR(info.st_mode)) {
    problem = "is not a folder";
  } else if (info.st_uid != ::geteuid()) {
    problem = "belongs to another user";
  } else if ((info.st_mode & forbidden) != 0) {
    problem = "is open to other users";
  } else {
    return true;
  }
  return false;
}

// Folders the user was given may be readable by others; nobody else may
// write in them.
constexpr mode_t kOthersWrite = S_IWGRP | S_IWOTH;
// The folder made here is the user's alone, as it was made.
constexpr mode_t kOthersAny = S_IRWXG | S_IRWXO;

std::string ownTemporaryFolder(const std::string& name) {
  std::string base = absoluteVariable("TMPDIR");
  if (base.empty()) {
    base = "/tmp";
  }
  // With TMPDIR unset, the name "app" and user 1000 give /tmp/app-1000; the user number keeps two
  // users from meeting at one folder.
  const std::string folder = base + "/" + name + "-" + std::to_string(::geteuid());
  // mkdir never follows a link that stands at the name: it reports EEXIST,
  // and the check below refuses the link.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    ProblemReport::warn("The folder " + folder + " for the single-instance lock cannot be made.");
    return {};
  }
  std::string problem;
  if (!isUsersAlone(folder, kOthersAny, problem)) {
    ProblemReport::warn("The folder " + folder + " for the single-instance lock " + problem + "; it is not used.");
    return {};
  }
  return folder;
}

}  // namespace

std::string prepare(const std::string& name) {
  if (!isUsableName(name)) {
    return {};
  }
  std::string problem;
  if (const std::string given = givenOverride(); !given.empty()) {
    // A refused override ends the search, whereas a refused runtime folder falls through to the
    // temporary one.
    if (!isUsersAlone(given, kOthersWrite, problem)) {
      ProblemReport::warn("The folder " + given + " for the single-instance lock " + problem + "; it is not used.");
      return {};
    }
    return given;
  }
  if (const std::string runtime = absoluteVariable("XDG_RUNTIME_DIR"); !runtime.empty()) {
    // Mode 0755 passes here, as only the write bits 022 are forbidden; 0775 does not.
    if (isUsersAlone(runtime, kOthersWrite, problem)) {
      return runtime;
    }
    ProblemReport::warn("The runtime folder " + runtime + " " + problem +
                        "; the single-instance lock lives in the temporary folder.");
  }
  return ownTemporaryFolder(name);
}

std::string lockPath(const std::string& folder, const std::string& name) {
  return folder.empty() || !isUsableName(name) ? std::string() : folder + "/" + name + ".lock";
}

std::string socketPath(const std::string& folder, const std::string& name) {
  if (folder.empty() || !isUsableName(name)) {
    return {};
  }
  std::string path = folder + "/" + name + ".sock";
  // Strictly less, because sun_path must also hold the terminating zero.
  return path.size() < sizeof(sockaddr_un::sun_path) ? path : std::string();
}

bool isOwnEntry(const std::string& path, mode_t type, std::string& problem) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    problem = "cannot be reached";
    return false;
  }
  // The S_IFMT mask drops the permission bits, so only the entry's type is compared.
  if ((info.st_mode & S_IFMT) != type) {
    problem = S_ISLNK(info.st_mode) ? "is a symbolic link" : type == S_IFSOCK ? "is not a socket" : "is not a plain file";
    return false;
  }
  if (info.st_uid != ::geteuid()) {
    problem = "belongs to another user";
    return false;
  }
  return true;
}

void setOverride(const char* folder) {
  std::lock_guard lock(overrideMutex);
  overrideFolder = folder != nullptr ? folder : "";
}

}  // namespace QEL::InstanceFolder
