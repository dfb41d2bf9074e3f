/*
 * Records log events in a bounded queue, echoes each as a line of debug output and passes it to
 * the listeners. log() completes the record first, setting the level and, if missing, the time, so
 * that the queue and the listeners get the same values. Each queued entry holds one reference to
 * each of its strings, which releaseStrings gives back on eviction and in clear().
 */
#include "logger.h"

#include <time.h>

#include <algorithm>
#include <string>

#include "qel/plugins.h"
#include "qel/system.h"
#include "qel/systemservice.h"
#include "qel/text.h"

namespace QEL {

namespace {

void retainString(IStringObject* text) {
  if (text != nullptr) {
    text->retain();
  }
}

const char* levelName(uint8_t level) {
  switch (level) {
    case 3:
      return "info";
    case 2:
      return "warning";
    default:
      return "error";
  }
}

// Severity 0 becomes 3 (info), 1 becomes 2 (warning), and any other value, negative ones included,
// becomes 1 (error).
uint8_t levelOf(int32_t severity) {
  return severity == 0 ? 3 : severity == 1 ? 2 : 1;
}

// A record counts as unstamped when its date is still that of a default-constructed record and its
// time is midnight exactly.
bool isUnstamped(const LogTimeRecord& time) {
  const LogTimeRecord start;
  return time.year == start.year && time.month == start.month && time.day == start.day && time.hour == 0 &&
         time.minute == 0 && time.second == 0 && time.millisecond == 0;
}

// Gives UTC, as gmtime_r applies no time zone. 1500 ms splits into second 1 and millisecond 500.
LogTimeRecord now() {
  const int64_t milliseconds = QELGetSystem()->getTime();
  const time_t seconds = static_cast<time_t>(milliseconds / 1000);
  tm parts{};
  gmtime_r(&seconds, &parts);
  LogTimeRecord stamp;
  // tm counts years from 1900 and months from 0, so both need shifting.
  stamp.year = parts.tm_year + 1900;
  stamp.month = parts.tm_mon + 1;
  stamp.day = parts.tm_mday;
  stamp.hour = parts.tm_hour;
  stamp.minute = parts.tm_min;
  stamp.second = parts.tm_sec;
  stamp.millisecond = static_cast<int32_t>(milliseconds % 1000);
  return stamp;
}

}  // namespace

Logger& Logger::instance() {
  static Logger* const logger = new Logger();
  return *logger;
}

tresult Logger::queryInterface(const UID& requested, void** obj) {
  if (obj == nullptr) {
    return kNoInterface;
  }
  if (requested == kIUnknownUID || requested == ILogger::iid) {
    *obj = static_cast<ILogger*>(this);
    return kResultOk;
  }
  *obj = nullptr;
  return kNoInterface;
}

void Logger::log(const LogEventRecord& event) {
  LogEventRecord kept = event;
  // The level follows from the severity whatever the caller wrote.
  kept.level = levelOf(event.severity);
  if (isUnstamped(kept.time)) {
    kept.time = now();
  }
  // Copying the record copies bare pointers, so the references for the queue must be taken here;
  // releaseStrings undoes exactly these three.
  retainString(kept.message);
  retainString(kept.source);
  retainString(kept.detail);
  entries_.push_back(kept);
  while (entries_.size() > static_cast<size_t>(kMaxEntries)) {
    releaseStrings(entries_.front());
    entries_.pop_front();
  }

  std::string line = std::string("[") + levelName(kept.level) + "] ";
  if (kept.message != nullptr) {
    const int length = kept.message->length();
    // Room for three UTF-8 bytes per unit of length() and one more: a length of 5 gives 16 bytes.
    std::string text(static_cast<size_t>(length) * 3 + 1, '\0');
    const int written = kept.message->writeBytes(kEncodingUtf8, text.data(), static_cast<int>(text.size()), 0);
    // Cuts the buffer to what was written; a negative result leaves the text empty.
    text.resize(static_cast<size_t>(std::max(written, 0)));
    line += text;
  }
  line += "\n";
  QELDebugPrintCString(line.c_str());

  // Iterates over a copy because a listener may add or remove listeners from its callback. The
  // search below skips one removed meanwhile; one added meanwhile first hears the next event.
  const std::vector<ILogListener*> listeners = listeners_;
  for (ILogListener* listener : listeners) {
    if (std::find(listeners_.begin(), listeners_.end(), listener) != listeners_.end()) {
      listener->onLogEvent(kept);
    }
  }
}

// Stores the bare pointer without a reference, so a listener must be removed before it is
// destroyed.
tresult Logger::addListener(ILogListener* listener) {
  if (listener == nullptr) {
    return kInvalidArgument;
  }
  if (std::find(listeners_.begin(), listeners_.end(), listener) != listeners_.end()) {
    return kResultFalse;
  }
  listeners_.push_back(listener);
  return kResultOk;
}

tresult Logger::removeListener(ILogListener* listener) {
  const auto found = std::find(listeners_.begin(), listeners_.end(), listener);
  if (found == listeners_.end()) {
    return kResultFalse;
  }
  listeners_.erase(found);
  return kResultOk;
}

// Index 0 is the oldest entry kept. The strings in the copy get no extra reference, so a caller
// who needs them after eviction or clear() must retain them.
bool Logger::getEntry(LogEventRecord& event, int index) const {
  if (index < 0 || static_cast<size_t>(index) >= entries_.size()) {
    return false;
  }
  event = entries_[static_cast<size_t>(index)];
  return true;
}

void Logger::releaseStrings(LogEventRecord& event) {
  for (IStringObject* text : {event.message, event.source, event.detail}) {
    if (text != nullptr) {
      text->release();
    }
  }
}

void Logger::clear() {
  for (LogEventRecord& event : entries_) {
    releaseStrings(event);
  }
  entries_.clear();
}

}  // namespace QEL

QEL_EXPORT QEL::ILogger* QELGetLogger() { return &QEL::Logger::instance(); }
