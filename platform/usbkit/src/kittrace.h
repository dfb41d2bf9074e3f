// The kit's own traces: formatted with fmt and handed to the sink the SDK
// installs; dropped while none is installed.
#pragma once

#include <fmt/format.h>

#include <string_view>
#include <utility>

#include "usbkit/interfaces.h"

namespace usbkit {

enum : int { kTraceFatal = 1, kTraceError = 2, kTraceWarning = 3, kTraceInfo = 4, kTraceCall = 6 };

void setKitTraceSink(UsbTraceSink sink, void* context);
bool kitTraceInstalled();
void writeKitTrace(int level, std::string_view function, std::string_view message);

template <typename... Args>
void kitTrace(int level, std::string_view function, fmt::format_string<Args...> format, Args&&... args) {
  if (!kitTraceInstalled()) {
    return;
  }
  writeKitTrace(level, function, fmt::format(format, std::forward<Args>(args)...));
}

}  // namespace usbkit
