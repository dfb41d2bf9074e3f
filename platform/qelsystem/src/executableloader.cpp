/*
 * Starts programs with posix_spawn, passing on this process's environment. startSelf only finds
 * the running executable's path and leaves the checks and the launch to startExecutable.
 */
#include "executableloader.h"

#include <limits.h>
#include <spawn.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "filesystempaths.h"

extern char** environ;

namespace QEL {

ExecutableLoader& ExecutableLoader::instance() {
  static ExecutableLoader loader;
  return loader;
}

tresult ExecutableLoader::queryInterface(const UID& interfaceId, void** obj) {
  if (obj == nullptr) {
    return kResultFailed;
  }
  if (interfaceId == kIUnknownUID || interfaceId == IExecutableLoader::iid) {
    *obj = static_cast<IExecutableLoader*>(this);
    return kResultOk;
  }
  *obj = nullptr;
  return kNoInterface;
}

tresult ExecutableLoader::startExecutable(const char* path, const LaunchRecord& launch) {
  if (path == nullptr || path[0] == '\0' || launch.count < 0 || (launch.count > 0 && launch.arguments == nullptr)) {
    return kResultFailed;
  }
  // The arguments go to the program as they are: no shell reads them.
  std::vector<std::string> texts{path};
  for (int i = 0; i < launch.count; ++i) {
    texts.push_back(FileSystemPaths::utf8Of(launch.arguments[i]));
  }
  std::vector<char*> argv;
  // The pointers lead into texts, which must be complete by now: a later push_back could move the
  // strings and leave argv dangling.
  for (std::string& text : texts) {
    argv.push_back(text.data());
  }
  argv.push_back(nullptr);
  pid_t child;
  // The path is used as given, with no PATH search. Success means the child was created, not that
  // it ran well.
  return posix_spawn(&child, path, nullptr, nullptr, argv.data(), environ) == 0 ? kResultOk : kResultFailed;
}

tresult ExecutableLoader::startSelf(const LaunchRecord& launch) {
  char path[PATH_MAX];
  // readlink writes no terminator, so one byte is held back and path[length] stays in bounds even
  // for a full buffer.
  ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
  if (length <= 0) {
    return kResultFailed;
  }
  path[length] = '\0';
  return startExecutable(path, launch);
}

}  // namespace QEL

QEL_EXPORT QEL::IExecutableLoader* QELGetExecutableLoader() {
  return &QEL::ExecutableLoader::instance();
}
