// What a family plug-in throws stays on this side of the plug-in boundary:
// the family is dropped and the application's log says which family failed
// where, and what it threw.
#pragma once

#include <string>

namespace Gearbay {

// Inside a catch block: logs "Hardware family <family> dropped: its <where> failed: <what was thrown>".
void logFamilyFailure(const std::string& family, const char* where);

}  // namespace Gearbay
