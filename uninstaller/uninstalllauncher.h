// Starts the uninstall program that lies beside the launcher's executable.
#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <string>

namespace Uninstaller {

// The file name of the uninstall program, which an installer puts beside us.
inline constexpr const char* kUninstallProgramName = "Uninstall";

// The full path of the running executable, however long; nullopt when the
// system cannot tell it.
std::optional<std::string> executablePath(const char* link = "/proc/self/exe");

// The uninstall program beside the executable; nullopt when the executable's
// path names no folder.
std::optional<std::string> uninstallProgramPath(const std::string& executable);

// Starts a program without waiting for it; answers the spawn error (0 = started).
using Starter = std::function<int(const std::string& program)>;
int startDetached(const std::string& program);

// The launcher's whole run: 0 once the program started (what it does then is
// its own business, it has its own user interface); 1 with a message on
// errors when the program's path cannot be built (nothing is started) or the
// program could not be started (missing, not executable, ...).
int runLauncher(const std::optional<std::string>& executable, const Starter& start, std::ostream& errors);

}  // namespace Uninstaller
