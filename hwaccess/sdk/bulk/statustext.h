// Status codes in traces: hexadecimal, as the status tables write them.
#pragma once

#include <fmt/format.h>

#include <string>

#include "sdk/base/tlstatus.h"

namespace korsdk {

inline std::string StatusText(TLSTATUS status) { return fmt::format("{:#010x}", status); }

}  // namespace korsdk
