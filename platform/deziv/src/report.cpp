/*
 * Formats log lines in printf style and passes them to one process-wide function. Both variadic
 * entry points go through reportLineV, which drops the line while no function is installed.
 */
#include "report.h"

#include <atomic>
#include <cstdio>

#include "deziv/networkmanager.h"

namespace Deziv {

namespace {
std::atomic<ReportFunction> installedFunction{nullptr};
}

void reportLineV(const char* format, va_list arguments) {
  // Loaded once, so another thread that removes the function after the null check cannot cause a
  // null call.
  ReportFunction function = installedFunction.load();
  if (function == nullptr || format == nullptr) {
    return;
  }
  // Longer text is cut to 1023 characters and a terminator. The buffer dies on return, so the
  // report function must copy a line it wants to keep.
  char line[1024];
  std::vsnprintf(line, sizeof(line), format, arguments);
  function(line);
}

void reportLine(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  reportLineV(format, arguments);
  va_end(arguments);
}

}  // namespace Deziv

DEZIV_EXPORT void ZUSetReportFunction(Deziv::ReportFunction function) {
  Deziv::installedFunction.store(function);
}

DEZIV_EXPORT void ZUReportMessage(int32_t /*level*/, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  Deziv::reportLineV(format, arguments);
  va_end(arguments);
}
