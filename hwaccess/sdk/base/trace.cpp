/*
 * Delivers finished trace lines to one process-wide sink, or to standard error while none is
 * installed. Installing and writing share one mutex, so a sink is not swapped out in the middle of
 * a line. Levels are not tested here; the trace template does that before it formats.
 */
#include "sdk/base/trace.h"

#include <cstdio>
#include <mutex>

namespace korsdk {

namespace {

struct SinkSlot {
  std::mutex lock;
  TraceSink sink;
};

SinkSlot& sinkSlot() {
  static SinkSlot slot;
  return slot;
}

}  // namespace

TraceModule& globalTrace() {
  static TraceModule module("Global");
  return module;
}

TraceModule& dfuApiTrace() {
  static TraceModule module("DFUAPI");
  return module;
}

TraceSink setTraceSink(TraceSink sink) {
  SinkSlot& slot = sinkSlot();
  std::lock_guard<std::mutex> guard(slot.lock);
  // After the swap the parameter holds the former sink, which goes back to the caller.
  std::swap(slot.sink, sink);
  return sink;
}

void writeTraceLine(const TraceModule& module, int level, std::string_view function, std::string_view message) {
  std::string line;
  line.reserve(function.size() + 2 + message.size());
  line.append(function).append(": ").append(message);
  SinkSlot& slot = sinkSlot();
  // Held while the sink runs, so a sink that traces or installs another would lock this
  // non-recursive mutex twice.
  std::lock_guard<std::mutex> guard(slot.lock);
  if (slot.sink) {
    slot.sink(module, level, line);
    return;
  }
  std::fprintf(stderr, "[%s] %d %s\n", module.name().c_str(), level, line.c_str());
}

}  // namespace korsdk
