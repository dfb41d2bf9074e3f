// The registry file of driver-API library paths as an installation holds it:
// any bytes parse into entries whose class id is a trimmed, non-empty text of
// one line and whose path is a trimmed text of the same line.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "sdk/driverapi/driverapiregistry.h"

namespace {

void check(bool condition) {
  if (!condition) {
    __builtin_trap();
  }
}

bool trimmedLine(std::string_view text) {
  if (text.find('\n') != std::string_view::npos) {
    return false;
  }
  return text.empty() || (text.front() != ' ' && text.front() != '\t' && text.back() != ' ' && text.back() != '\t' &&
                          text.back() != '\r');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const korsdk::DriverApiRegistryEntry& entry : korsdk::parseDriverApiRegistry(text)) {
    check(!entry.classId.empty());
    check(entry.classId.front() != '#');
    check(entry.classId.find('=') == std::string::npos);
    check(trimmedLine(entry.classId));
    check(trimmedLine(entry.libraryPath));
  }
  return 0;
}
