// The locale object of the system library (qelsystem): the display texts of
// numbers, dates, times, durations, byte sizes and transfer rates, and the
// reading of durations. Reached through ILocaleManager::getLocale.
//
// The texts are English whatever the language code says; the code only
// names the locale ("en" until set). Every text is ASCII:
//
//   numbers     "-1,234,567.89": '-' sign, ',' between groups of three
//               digits, '.' before the decimals. Rounded half away from
//               zero; a value that rounds to zero has no sign.
//   dates       "Mar 5, 2024": month abbreviation, day, year. Only real
//               calendar dates of the years 1 to 9999.
//   times       "7:08:09 AM": 12-hour clock, "12:00:00 AM" is midnight and
//               "12:00:00 PM" noon. Milliseconds are not shown.
//   durations   "m:ss" under an hour, "h:mm:ss" from an hour on ("0:05",
//               "2:05", "1:02:03", "26:00:00"; hours do not roll over into
//               days), "-" before a negative duration. Whole seconds, or
//               with milliseconds "m:ss.mmm" ("2:05.250").
//   byte sizes  "0 bytes", "1 byte", "512 bytes" below one kilobyte, then
//               the number in the largest unit it reaches, up to gigabytes,
//               with three significant digits: "1.50 KB", "15.5 MB",
//               "512 KB", "2048 GB". Binary units (1 KB = 1024 bytes) are
//               written "KB", "MB", "GB"; SI units (1 kB = 1000 bytes)
//               "kB", "MB", "GB".
//   rates       as byte sizes per second: "512 B/s", "1.50 KB/s", "3.00 kB/s".
#pragma once

#include <cstddef>
#include <cstdint>

#include "qel/base.h"

namespace QEL {

class IStringObject;

// The date part and the time part of a date-time, taken separately.
struct LocaleDate {
  int32_t year;
  int32_t month;  // 1 to 12
  int32_t day;    // 1 to 31
};
static_assert(sizeof(LocaleDate) == 12);
static_assert(offsetof(LocaleDate, day) == 8);

struct LocaleTime {
  int32_t hour;  // 0 to 23
  int32_t minute;
  int32_t second;
  int32_t millisecond;
};
static_assert(sizeof(LocaleTime) == 16);
static_assert(offsetof(LocaleTime, millisecond) == 12);

// Flags of printByteSize and printRate.
constexpr int kLocaleSIUnits = 1;  // bit 0: powers of 1000 instead of 1024

// The largest duration, either way, that printDuration writes (some 31,700
// years); beyond it the text would show digits the double does not hold.
constexpr double kLocaleMaxDurationSeconds = 1e12;

// The print operations answer kResultOk and hand a new string object (one
// reference, the caller's) to *text. A null out pointer, a value that is
// not finite or otherwise outside what the operation writes gives
// kResultFailed and *text null.
class ILocale : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0xC82FB2DC, 0x7190, 0x41FA, 0x92B5, 0x581506D7FD14);

  // 3: the language code, valid for the life of the process.
  virtual const char* getLanguage() const = 0;
  // 4: a code is 1 to 32 letters, digits, '-' or '_'; anything else is
  // refused with false and the code stays as it was.
  virtual bool setLanguage(const char* code) = 0;
  // 5: decimals 0 to 15.
  virtual tresult printNumber(IStringObject** text, double value, int decimals) const = 0;
  virtual tresult printDate(IStringObject** text, const LocaleDate& date) const = 0;  // 9
  virtual tresult printTime(IStringObject** text, const LocaleTime& time) const = 0;  // 10
  // 11: withMilliseconds false rounds to whole seconds, half away from zero.
  virtual tresult printDuration(IStringObject** text, double seconds, bool withMilliseconds) const = 0;
  // 13: flags kLocaleSIUnits or 0.
  virtual tresult printByteSize(IStringObject** text, double bytes, int flags) const = 0;
  // 14: reads "[-]h:mm:ss", "[-]m:ss" or "[-]s" with at most maxFields (1
  // to 3) fields separated by ':'. The last field counts unitSeconds (> 0)
  // seconds and may carry decimals ("1:02.5"); every field before it counts
  // 60 of the next. Fields after the first are below 60; white space may
  // surround the text. kResultOk with the seconds, or kResultFailed with
  // seconds untouched.
  virtual tresult parseDuration(double& seconds, const IStringObject* text, int maxFields,
                                int unitSeconds) const = 0;
  // 15: flags kLocaleSIUnits or 0.
  virtual tresult printRate(IStringObject** text, double bytesPerSecond, int flags) const = 0;

 protected:
  ~ILocale() = default;
};

}  // namespace QEL
