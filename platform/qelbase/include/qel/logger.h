// The logger of the system library (qelsystem): events of the application's
// log, kept in a bounded list, written to the debug output and handed to
// listeners. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qel/base.h"

namespace QEL {

class IStringObject;

struct LogTimeRecord {
  int32_t year = 1900;
  int32_t month = 1;
  int32_t day = 1;
  int32_t hour = 0;
  int32_t minute = 0;
  int32_t second = 0;
  int32_t millisecond = 0;
};
static_assert(sizeof(LogTimeRecord) == 28);

// One event. severity 0 is information (level 3), 1 a warning (level 2),
// anything else an error (level 1). A time left at its start values
// (1900-01-01) is stamped by the logger. Strings may be null; the logger
// keeps references of its own.
struct LogEventRecord {
  int32_t severity = 0;
  uint8_t level = 3;
  IStringObject* message = nullptr;
  LogTimeRecord time;
  IStringObject* source = nullptr;
  IStringObject* detail = nullptr;
  int32_t code = 0;
};
static_assert(sizeof(LogEventRecord) == 72);
static_assert(offsetof(LogEventRecord, message) == 8);
static_assert(offsetof(LogEventRecord, time) == 16);
static_assert(offsetof(LogEventRecord, source) == 48);
static_assert(offsetof(LogEventRecord, code) == 64);

class ILogListener : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0x0A6D3E51, 0xB2C8, 0x4790, 0x8D1F, 0x56E9C3A04B72);

  virtual void onLogEvent(const LogEventRecord& event) = 0;  // 3: the strings are borrowed

 protected:
  ~ILogListener() = default;
};

class ILogger : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0x93F47C0B, 0x6E25, 0x4A18, 0xB5D3, 0x2F0C81E7A964);

  static constexpr int kMaxEntries = 1000;  // older events are dropped

  virtual void log(const LogEventRecord& event) = 0;  // 3
  // 4 and 5: listeners are not retained. kResultFalse when already added / not added.
  virtual tresult addListener(ILogListener* listener) = 0;
  virtual tresult removeListener(ILogListener* listener) = 0;
  virtual int countEntries() const = 0;  // 6
  // 7: the kept event at the index (oldest first); its strings are borrowed,
  // valid until the event is dropped or cleared. False out of range.
  virtual bool getEntry(LogEventRecord& event, int index) const = 0;
  virtual void clear() = 0;  // 8

 protected:
  ~ILogger() = default;
};

}  // namespace QEL

QEL_EXPORT QEL::ILogger* QELGetLogger();
