/*
 * Formats a warning into one prefixed line for the installed sink or, without one, standard error.
 */
#include "core/runtime/corelog.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace {
std::atomic<CoreLogSink> logSink{nullptr};
}

void coreWarning(const char* format, ...) {
  char message[4096];
  va_list args;
  va_start(args, format);
  std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
  // The 13-character prefix, up to 4095 message characters and the terminator need 4109 of these
  // 4112 bytes.
  char line[4096 + 16];
  std::snprintf(line, sizeof line, "### Warning: %s", message);
  if (CoreLogSink sink = logSink.load(std::memory_order_acquire))
    sink(line);
  else
    std::fprintf(stderr, "%s\n", line);
}

CoreLogSink coreSetLogSink(CoreLogSink sink) { return logSink.exchange(sink, std::memory_order_acq_rel); }
