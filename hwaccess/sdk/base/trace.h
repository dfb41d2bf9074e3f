// Traces of the SDK and the DFU engine. Each line is the qualified name of
// the function that found something, a colon, a blank and the message. A
// line is written only when its module's level is at least the line's level;
// status codes are returned whether or not a line is written.
#pragma once

#include <fmt/format.h>

#include <atomic>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace korsdk {

enum TraceLevel : int {
  kTraceFatal = 1,
  kTraceError = 2,
  kTraceWarning = 3,
  kTraceInfo = 4,
  kTraceStateChange = 5,
  kTraceCall = 6,
};

class TraceModule {
 public:
  explicit TraceModule(std::string_view name, int level = kTraceInfo) : name_(name), level_(level) {}
  TraceModule(const TraceModule&) = delete;
  TraceModule& operator=(const TraceModule&) = delete;

  const std::string& name() const { return name_; }
  int level() const { return level_.load(std::memory_order_relaxed); }
  void setLevel(int level) { level_.store(level, std::memory_order_relaxed); }
  bool writes(int lineLevel) const { return level() >= lineLevel; }

 private:
  std::string name_;
  std::atomic<int> level_;
};

// "Global": the SDK's module.
TraceModule& globalTrace();
// "DFUAPI": the DFU engine's module.
TraceModule& dfuApiTrace();

// Receives every line that its module lets through. Called under a lock, so a
// sink needs none of its own.
using TraceSink = std::function<void(const TraceModule& module, int level, std::string_view line)>;

// Installs a sink and returns the one it replaces; an empty sink writes to
// standard error.
TraceSink setTraceSink(TraceSink sink);

void writeTraceLine(const TraceModule& module, int level, std::string_view function, std::string_view message);

template <typename... Args>
void trace(const TraceModule& module, int level, std::string_view function, fmt::format_string<Args...> format,
           Args&&... args) {
  if (!module.writes(level)) {
    return;
  }
  writeTraceLine(module, level, function, fmt::format(format, std::forward<Args>(args)...));
}

}  // namespace korsdk
