#include "uninstalllauncher.h"

#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

extern char** environ;

namespace Uninstaller {

std::optional<std::string> executablePath(const char* link) {
  // readlink cuts without telling; a result that fills the buffer may have
  // been cut, so the buffer grows until the answer is shorter.
  std::vector<char> buffer(256);
  for (;;) {
    ssize_t length = ::readlink(link, buffer.data(), buffer.size());
    if (length < 0)
      return std::nullopt;
    if (static_cast<size_t>(length) < buffer.size())
      return std::string(buffer.data(), static_cast<size_t>(length));
    if (buffer.size() >= (size_t{1} << 20))
      return std::nullopt;
    buffer.resize(buffer.size() * 2);
  }
}

std::optional<std::string> uninstallProgramPath(const std::string& executable) {
  size_t slash = executable.rfind('/');
  if (slash == std::string::npos)
    return std::nullopt;
  return executable.substr(0, slash + 1) + kUninstallProgramName;
}

int startDetached(const std::string& program) {
  std::vector<char> name(program.begin(), program.end());
  name.push_back('\0');
  char* argv[] = {name.data(), nullptr};
  pid_t child = 0;
  // The child is not waited for; the uninstall program outlives us.
  return ::posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, environ);
}

int runLauncher(const std::optional<std::string>& executable, const Starter& start, std::ostream& errors) {
  std::optional<std::string> program = executable ? uninstallProgramPath(*executable) : std::nullopt;
  if (!program) {
    errors << "Uninstaller: cannot find the folder of this program, so \"" << kUninstallProgramName
           << "\" was not started.\n";
    return 1;
  }
  // A launcher that ends quietly with 0 when nothing started tells the user
  // the uninstall went ahead; say why it did not.
  if (int failure = start(*program); failure != 0) {
    errors << "Uninstaller: \"" << *program << "\" could not be started: " << std::strerror(failure) << "\n";
    return 1;
  }
  return 0;
}

}  // namespace Uninstaller
