/*
 * Appends printf-style text to fixed-capacity names; both public functions share one template.
 */
#include "core/runtime/corename.h"

#include <cstdarg>
#include <cstdio>

namespace {
template <typename Name>
Name& formatAppendTo(Name& name, const char* format, va_list args) {
  char buffer[4096];
  int written = std::vsnprintf(buffer, sizeof buffer, format, args);
  // A negative result is a formatting error; like empty output, it leaves the name unchanged.
  if (written <= 0) return name;
  // vsnprintf returns the untruncated length, so 5000 is clamped to the 4095 characters stored.
  std::size_t length = std::min<std::size_t>(std::size_t(written), sizeof buffer - 1);
  return name.append(std::string_view(buffer, length));
}
}  // namespace

CoreName32& formatAppend(CoreName32& name, const char* format, ...) {
  va_list args;
  va_start(args, format);
  formatAppendTo(name, format, args);
  va_end(args);
  return name;
}

CoreName64& formatAppend2(CoreName64& name, const char* format, ...) {
  va_list args;
  va_start(args, format);
  formatAppendTo(name, format, args);
  va_end(args);
  return name;
}
