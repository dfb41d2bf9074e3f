/*
 * Checks the ordinal and the portable text of DateTime. The ordinal tests pin the 31-day month,
 * the ignored milliseconds and the 32-bit wrap-around; the text tests pin the written form, the
 * reading of partial or foreign text, and a round trip. The helper portable turns values into
 * std::string for comparisons and failure messages.
 */
#include "foundation/values/datetime.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "foundation/text/mutablecstring.h"
#include "foundation/text/string.h"

namespace QEL {
namespace {

std::string portable(const DateTime& value) {
  String text;
  return MutableCString::fromString(value.toPortableText(text), kEncodingAscii).str();
}

TEST(DateTimeOrdinal, CountsThirtyOneDayMonthsInSeconds) {
  struct Case {
    DateTime value;
    int64_t ordinal;
  };
  // The default 1900-01-01 counts 1900 * 372 + 31 + 1 - 403 = 706429 days, and times 86400 that is
  // 61035465600. The all-zero value keeps only the -403.
  const Case cases[] = {
      {DateTime{}, 61035465600LL},
      {DateTime{1900, 1, 1, 0, 0, 1, 0}, 61035465601LL},
      {DateTime{1900, 1, 1, 23, 59, 59, 999}, 61035465600LL + 86399},
      {DateTime{1900, 1, 2, 0, 0, 0, 0}, 61035465600LL + 86400},
      {DateTime{1900, 2, 1, 0, 0, 0, 0}, 61035465600LL + 31 * 86400LL},
      {DateTime{1901, 1, 1, 0, 0, 0, 0}, 61035465600LL + 372 * 86400LL},
      {DateTime{0, 0, 0, 0, 0, 0, 0}, -403 * 86400LL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(portable(c.value));
    EXPECT_EQ(c.value.toOrdinal(), c.ordinal);
  }
}

TEST(DateTimeOrdinal, OverflowingDaysOfAMonthMeetTheNextMonth) {
  // Month and day add up to 93 on both sides: 2 * 31 + 31 and 3 * 31 + 0.
  EXPECT_EQ((DateTime{2020, 2, 31, 12, 0, 0, 0}).toOrdinal(), (DateTime{2020, 3, 0, 12, 0, 0, 0}).toOrdinal());
  EXPECT_EQ((DateTime{2020, 1, 1, 0, 0, 0, 1}).toOrdinal(), (DateTime{2020, 1, 1, 0, 0, 0, 999}).toOrdinal());
  EXPECT_LT((DateTime{2023, 12, 31, 23, 59, 59, 0}).toOrdinal(), (DateTime{2024, 1, 1, 0, 0, 0, 0}).toOrdinal());
}

TEST(DateTimeOrdinal, ExtremeFieldsWrapInThirtyTwoBits) {
  constexpr int32_t big = std::numeric_limits<int32_t>::max();
  // Each field is 2^31 - 1, so the days wrap to -404 - 403 = -807, and the seconds, 3661 times the
  // field, to 2^31 - 3661 = 2147479987.
  const DateTime extreme{big, big, big, big, big, big, big};
  // The date part and the time part each wrap around in 32 bits before widening.
  const auto days = static_cast<int32_t>(uint32_t(big) * 372u + uint32_t(big) * 31u + uint32_t(big) - 403u);
  const auto seconds = static_cast<int32_t>((uint32_t(big) * 60u + uint32_t(big)) * 60u + uint32_t(big));
  EXPECT_EQ(extreme.toOrdinal(), int64_t(days) * 86400 + seconds);
}

TEST(DateTimePortableText, WritesTheFixedWidthForm) {
  EXPECT_EQ(portable(DateTime{2024, 3, 5, 7, 8, 9, 123}), "2024/03/05 07:08:09.123");
  EXPECT_EQ(portable(DateTime{}), "1900/01/01 00:00:00.000");
  EXPECT_EQ(portable(DateTime{12345, 1, 1, 0, 0, 0, 5}), "12345/01/01 00:00:00.005");
}

TEST(DateTimePortableText, ReadingReplacesEveryFieldAndZeroesTheMissingOnes) {
  struct Case {
    const char* text;
    DateTime expected;
  };
  // Reading stops at the first mismatch: in "2024-03-05" the dash is not the expected slash, and
  // in "99999/1/2" the year takes four digits and then meets a fifth 9.
  const Case cases[] = {
      {"2024/03/05 07:08:09.123", {2024, 3, 5, 7, 8, 9, 123}},
      {"2024/03/05", {2024, 3, 5, 0, 0, 0, 0}},
      {"2024/03/05 07:08", {2024, 3, 5, 7, 8, 0, 0}},
      {"", {0, 0, 0, 0, 0, 0, 0}},
      {"yesterday", {0, 0, 0, 0, 0, 0, 0}},
      {"2024-03-05", {2024, 0, 0, 0, 0, 0, 0}},
      {"99999/1/2", {9999, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const DateTime read = DateTime::fromPortableText(String(c.text));
    EXPECT_EQ(portable(read), portable(c.expected));
  }
}

TEST(DateTimePortableText, RoundTripsEveryField) {
  // Seven different numbers, so two swapped fields would show.
  const DateTime original{1987, 12, 31, 23, 59, 58, 999};
  String text;
  const DateTime read = DateTime::fromPortableText(original.toPortableText(text));
  EXPECT_EQ(read.year, original.year);
  EXPECT_EQ(read.month, original.month);
  EXPECT_EQ(read.day, original.day);
  EXPECT_EQ(read.hour, original.hour);
  EXPECT_EQ(read.minute, original.minute);
  EXPECT_EQ(read.second, original.second);
  EXPECT_EQ(read.millisecond, original.millisecond);
}

}  // namespace
}  // namespace QEL
