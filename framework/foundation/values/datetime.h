// DateTime: a calendar date and a time of day as seven plain fields.
#pragma once

#include <cstddef>
#include <cstdint>

namespace QEL {

class String;

// The date part is year, month and day; the time part hour to millisecond.
// The fields are not checked: 2020-02-31 is a value like any other.
struct DateTime {
  int32_t year = 1900;
  int32_t month = 1;
  int32_t day = 1;
  int32_t hour = 0;
  int32_t minute = 0;
  int32_t second = 0;
  int32_t millisecond = 0;

  // Orders date-times by counting every month as 31 days and every year as
  // 372, so it is not a count of real seconds; milliseconds do not take part.
  int64_t toOrdinal() const;

  // The portable text "YYYY/MM/DD hh:mm:ss.mmm" that storage and scripts exchange.
  String& toPortableText(String& out) const;
  // Every field is replaced; those the text does not supply become 0, so an
  // empty text gives all zeros.
  static DateTime fromPortableText(const String& text);
};

static_assert(sizeof(DateTime) == 28);
static_assert(offsetof(DateTime, hour) == 12);
static_assert(offsetof(DateTime, millisecond) == 24);

}  // namespace QEL
