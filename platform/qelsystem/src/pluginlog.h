// Plug-ins that are refused or fail to load are logged with their path and
// the reason: a family whose library misses a dependency must not vanish
// unseen.
#pragma once

#include <string>

namespace QEL {

// A warning in the application's log: "Plug-in <path> not loaded: <reason>".
void logRefusedPlugIn(const std::string& path, const std::string& reason);

// Inside a catch block: what was thrown, for the log.
std::string describeCaughtException();

}  // namespace QEL
