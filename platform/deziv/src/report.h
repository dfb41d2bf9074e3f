// The library's log lines, handed to the installed report function.
#pragma once

#include <cstdarg>
#include <cstdint>

namespace Deziv {

void reportLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
void reportLineV(const char* format, va_list arguments);

}  // namespace Deziv
