// The process-wide logger: the newest events, the debug output and listeners.
#pragma once

#include <deque>
#include <vector>

#include "qel/logger.h"

namespace QEL {

class Logger final : public ILogger {
 public:
  static Logger& instance();

  tresult queryInterface(const UID& requested, void** obj) override;
  uint32_t retain() override { return 1; }
  uint32_t release() override { return 1; }

  void log(const LogEventRecord& event) override;
  tresult addListener(ILogListener* listener) override;
  tresult removeListener(ILogListener* listener) override;
  int countEntries() const override { return static_cast<int>(entries_.size()); }
  bool getEntry(LogEventRecord& event, int index) const override;
  void clear() override;

 private:
  Logger() = default;
  ~Logger() = default;

  static void releaseStrings(LogEventRecord& event);

  std::deque<LogEventRecord> entries_;  // each holds references to its strings
  std::vector<ILogListener*> listeners_;
};

}  // namespace QEL
