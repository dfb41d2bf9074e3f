/*
 * Turns calendar dates and clock times into short English texts. Both functions check all fields
 * of the record first and give an empty optional instead of a partial text. In dateText the check
 * also guards the month tables, which are indexed with month - 1.
 */
#include "localeformatdates.h"

#include <cstdio>

namespace QEL::Locale {
namespace {

constexpr const char* kMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

bool isLeapYear(int32_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int32_t daysInMonth(int32_t year, int32_t month) {
  constexpr int32_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

}  // namespace

std::optional<std::string> dateText(const LocaleDate& date) {
  // The order matters: month must be known to be 1 to 12 before daysInMonth uses it as an index.
  if (date.year < 1 || date.year > 9999 || date.month < 1 || date.month > 12 || date.day < 1 ||
      date.day > daysInMonth(date.year, date.month)) {
    return std::nullopt;
  }
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%s %d, %d", kMonthNames[date.month - 1], date.day, date.year);
  return std::string(buffer);
}

std::optional<std::string> timeText(const LocaleTime& time) {
  if (time.hour < 0 || time.hour > 23 || time.minute < 0 || time.minute > 59 || time.second < 0 ||
      time.second > 59 || time.millisecond < 0 || time.millisecond > 999) {
    return std::nullopt;
  }
  // Hours 0 and 12 both leave remainder 0 and show as 12; 13 shows as 1.
  const int32_t hour12 = time.hour % 12 == 0 ? 12 : time.hour % 12;
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%d:%02d:%02d %s", hour12, time.minute, time.second,
                time.hour < 12 ? "AM" : "PM");
  return std::string(buffer);
}

}  // namespace QEL::Locale
