// The locale object's texts and duration reading, through the locale
// manager as the framework reaches them.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "qel/locale.h"
#include "qel/localeformat.h"
#include "qel/text.h"

using namespace QEL;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();
// Binary units for the byte size cases; the SI cases write their decimal values out.
constexpr double kKB = 1024.0;
constexpr double kMB = 1024.0 * 1024.0;
constexpr double kGB = 1024.0 * 1024.0 * 1024.0;

// The text of a handed-out string object, which it releases; "<null>"
// for none.
std::string takeText(IStringObject* object) {
  if (object == nullptr) {
    return "<null>";
  }
  char buffer[256];
  // The text has to be copied out before the release, which may end the object's life.
  object->writeBytes(kEncodingAscii, buffer, sizeof buffer, 0);
  object->release();
  return buffer;
}

// This binary links the system library only, so its string objects come
// from the locale itself: any text it hands out, then overwritten.
IStringObject* makeString(const char* text) {
  IStringObject* object = nullptr;
  // The printed "0" serves only to obtain an object. The caller owns the reference and must
  // release it.
  QELGetLocaleManager()->getLocale()->printNumber(&object, 0, 0);
  object->assignBytes(kEncodingAscii, text, -1);
  return object;
}

class LocaleFormatTest : public ::testing::Test {
 protected:
  // Each print answers kResultOk with a text, or kResultFailed with none:
  // both halves are checked on every call.
  template <class Print>
  std::string printed(Print print) {
    // The out pointer starts at a known object, so three outcomes can be told apart: left alone,
    // set to null, or set to a new text.
    IStringObject* const sentinel = makeString("<untouched>");
    IStringObject* text = sentinel;
    const tresult result = print(&text);
    // If the pointer was left alone it must not go through takeText, which would release the
    // sentinel a first time before the release below.
    const std::string shown = text == sentinel ? "<untouched>" : takeText(text);
    sentinel->release();
    // Success needs a text and failure needs null. A failing print that leaves the pointer alone
    // shows "<untouched>", which is not "<null>", and so breaks the equality.
    EXPECT_EQ(result == kResultOk, shown != "<null>") << shown;
    return result == kResultOk ? shown : "<failed>";
  }

  std::string number(double value, int decimals) {
    return printed([&](IStringObject** out) { return locale->printNumber(out, value, decimals); });
  }
  std::string date(LocaleDate value) {
    return printed([&](IStringObject** out) { return locale->printDate(out, value); });
  }
  std::string time(LocaleTime value) {
    return printed([&](IStringObject** out) { return locale->printTime(out, value); });
  }
  std::string duration(double seconds, bool withMilliseconds) {
    return printed([&](IStringObject** out) { return locale->printDuration(out, seconds, withMilliseconds); });
  }
  std::string byteSize(double bytes, int flags) {
    return printed([&](IStringObject** out) { return locale->printByteSize(out, bytes, flags); });
  }
  std::string rate(double bytesPerSecond, int flags) {
    return printed([&](IStringObject** out) { return locale->printRate(out, bytesPerSecond, flags); });
  }
  // The seconds read, or the marker -999 when the read failed (which must
  // leave the out value alone).
  double parsed(const char* text, int maxFields = 3, int unitSeconds = 1) {
    // The defaults allow hours, minutes and seconds, with the last field counting single seconds.
    IStringObject* object = makeString(text);
    double seconds = -999.0;
    const tresult result = locale->parseDuration(seconds, object, maxFields, unitSeconds);
    object->release();
    // A failed read that wrote to the value is caught here. The marker works because none of the
    // texts in these tests stands for -999 seconds, which would be "-16:39".
    EXPECT_TRUE(result == kResultOk || seconds == -999.0) << text;
    return result == kResultOk ? seconds : -999.0;
  }

  // One object serves the whole process, so a language set in one test is still set in the next
  // unless it is put back.
  ILocale* locale = QELGetLocaleManager()->getLocale();
};

TEST_F(LocaleFormatTest, TheManagerHandsOutOneLocaleObject) {
  ASSERT_NE(locale, nullptr);
  EXPECT_EQ(QELGetLocaleManager()->getLocale(), locale);
  ILocale* queried = nullptr;
  ASSERT_EQ(queryInterfaceOf(locale, &queried), kResultOk);
  EXPECT_EQ(queried, locale);
  // Starts as a non-null pointer so that the check below proves the failed query cleared it.
  void* other = locale;
  EXPECT_EQ(locale->queryInterface(makeUID(1, 2, 3, 4, 5), &other), kNoInterface);
  EXPECT_EQ(other, nullptr);
}

TEST_F(LocaleFormatTest, LanguageCodeIsSettableAndTheTextsStayEnglish) {
  EXPECT_STREQ(locale->getLanguage(), "en");
  ASSERT_TRUE(locale->setLanguage("pt_BR"));
  EXPECT_STREQ(locale->getLanguage(), "pt_BR");
  // The month stays "Mar" under pt_BR: the language code is stored, but the printed texts do not
  // follow it.
  EXPECT_EQ(date({2024, 3, 5}), "Mar 5, 2024");
  // Refused are null, the empty text, a space, a dot and a code of 33 characters. The cast gives
  // the list a single element type, which a bare nullptr beside the literals would prevent.
  for (const char* refused : {static_cast<const char*>(nullptr), "", "de DE", "de.DE",
                              "abcdefghijklmnopqrstuvwxyz0123456"}) {
    EXPECT_FALSE(locale->setLanguage(refused)) << (refused != nullptr ? refused : "null");
  }
  // The refused calls left the earlier code in place.
  EXPECT_STREQ(locale->getLanguage(), "pt_BR");
  // Puts the shared locale back for the tests that run after this one.
  ASSERT_TRUE(locale->setLanguage("en"));
}

TEST_F(LocaleFormatTest, NumbersAreGroupedAndRoundedHalfAwayFromZero) {
  struct Case {
    double value;
    int decimals;
    const char* text;
  };
  // Halves move away from zero on both sides: 2.5 gives 3 and -2.5 gives -3. A value that rounds
  // to zero loses its sign, so -0.004 prints as 0.00. 1e20 lies beyond any 64-bit integer and must
  // still be grouped correctly.
  const Case cases[] = {
      {1234567.891, 2, "1,234,567.89"}, {-1234.5, 0, "-1,235"},  {1000, 0, "1,000"},
      {999, 0, "999"},                  {-100000, 1, "-100,000.0"}, {0.125, 2, "0.13"},
      {2.5, 0, "3"},                    {-2.5, 0, "-3"},         {-0.004, 2, "0.00"},
      {0.05, 1, "0.1"},                 {7, 3, "7.000"},         {1e20, 0, "100,000,000,000,000,000,000"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(number(c.value, c.decimals), c.text) << c.value;
  }
  EXPECT_EQ(number(kNaN, 2), "<failed>");
  EXPECT_EQ(number(kInfinity, 0), "<failed>");
  // Counts of decimals outside the accepted range fail instead of being clamped; -1 and 16 are
  // both refused.
  EXPECT_EQ(number(1, -1), "<failed>");
  EXPECT_EQ(number(1, 16), "<failed>");
  EXPECT_EQ(locale->printNumber(nullptr, 1, 0), kResultFailed);
}

TEST_F(LocaleFormatTest, DatesOfTheCalendarOnly) {
  EXPECT_EQ(date({2024, 3, 5}), "Mar 5, 2024");
  EXPECT_EQ(date({1900, 1, 1}), "Jan 1, 1900");
  EXPECT_EQ(date({2024, 2, 29}), "Feb 29, 2024");
  // 2000 is a leap year because 400 divides it, while 1900, divisible by 100 only, is refused in
  // the list below.
  EXPECT_EQ(date({2000, 2, 29}), "Feb 29, 2000");
  EXPECT_EQ(date({9999, 12, 31}), "Dec 31, 9999");
  // Each date breaks one rule: a day past the end of its month, a month or day outside its range,
  // or a year outside 1 to 9999. None is carried over, so February 31 does not turn into a day in
  // March.
  const LocaleDate notInTheCalendar[] = {{2023, 2, 29}, {1900, 2, 29}, {2020, 2, 31}, {2024, 4, 31},
                                         {2024, 13, 1}, {2024, 0, 1},  {2024, 1, 0},  {0, 1, 1},
                                         {10000, 1, 1}, {2024, -3, 5}};
  for (const LocaleDate& d : notInTheCalendar) {
    EXPECT_EQ(date(d), "<failed>") << d.year << "-" << d.month << "-" << d.day;
  }
}

TEST_F(LocaleFormatTest, TimesOnTheTwelveHourClock) {
  EXPECT_EQ(time({7, 8, 9, 123}), "7:08:09 AM");
  // Hours 0 and 12 both show as 12 and differ only in AM and PM; from 13 on, 12 is subtracted.
  EXPECT_EQ(time({0, 0, 0, 0}), "12:00:00 AM");
  EXPECT_EQ(time({12, 0, 0, 0}), "12:00:00 PM");
  EXPECT_EQ(time({13, 5, 0, 0}), "1:05:00 PM");
  // Milliseconds are dropped, not rounded: 999 of them do not push the time on to midnight.
  EXPECT_EQ(time({23, 59, 59, 999}), "11:59:59 PM");
  // The milliseconds are checked although they are never shown, so 1000 and -1 fail like an hour
  // of 24.
  const LocaleTime outOfRange[] = {{24, 0, 0, 0}, {-1, 0, 0, 0}, {0, 60, 0, 0}, {0, 0, 60, 0}, {0, 0, 0, 1000},
                                   {0, 0, 0, -1}};
  for (const LocaleTime& t : outOfRange) {
    EXPECT_EQ(time(t), "<failed>") << t.hour << ":" << t.minute << ":" << t.second << "." << t.millisecond;
  }
}

TEST_F(LocaleFormatTest, DurationTexts) {
  struct Case {
    double seconds;
    bool withMilliseconds;
    const char* text;
  };
  // Rounding comes before the split into fields, so a carry runs through: 59.5 becomes 60 and
  // prints as 1:00, and 59.9996 with milliseconds becomes 1:00.000. The sign follows the rounded
  // value: -0.4 prints as 0:00 and -0.5 as -0:01. Hours appear from 3600 seconds on and do not
  // wrap into days, so 93600 gives 26:00:00.
  const Case cases[] = {
      {0, false, "0:00"},          {5, false, "0:05"},          {125, false, "2:05"},
      {3723, false, "1:02:03"},    {93600, false, "26:00:00"},  {59.5, false, "1:00"},
      {3599.4, false, "59:59"},    {-5, false, "-0:05"},        {-0.4, false, "0:00"},
      {-0.5, false, "-0:01"},      {125.25, true, "2:05.250"},  {59.9996, true, "1:00.000"},
      {-3723.5, true, "-1:02:03.500"}, {0.0004, true, "0:00.000"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(duration(c.seconds, c.withMilliseconds), c.text) << c.seconds;
  }
  // The limit itself still prints: 277777777 hours, 46 minutes and 40 seconds make
  // 1,000,000,000,000 seconds.
  EXPECT_EQ(duration(kLocaleMaxDurationSeconds, false), "277777777:46:40");
  // The limit holds for the magnitude, so a negative duration beyond it fails as well.
  EXPECT_EQ(duration(-kLocaleMaxDurationSeconds * 1.5, false), "<failed>");
  EXPECT_EQ(duration(kNaN, false), "<failed>");
  EXPECT_EQ(duration(kInfinity, true), "<failed>");
  EXPECT_EQ(locale->printDuration(nullptr, 5, false), kResultFailed);
}

TEST_F(LocaleFormatTest, DurationsAreReadInTheFormsTheyArePrinted) {
  EXPECT_DOUBLE_EQ(parsed("1:02:03"), 3723);
  EXPECT_DOUBLE_EQ(parsed("2:05"), 125);
  // A lone field has no upper bound of 59; only fields after a colon do.
  EXPECT_DOUBLE_EQ(parsed("90"), 90);
  // Blanks around the text are skipped, and the sign applies to the whole duration, not just to
  // the first field, which is 0 here.
  EXPECT_DOUBLE_EQ(parsed("  -0:05 "), -5);
  EXPECT_DOUBLE_EQ(parsed("+7"), 7);
  EXPECT_DOUBLE_EQ(parsed("1:02.5"), 62.5);
  EXPECT_DOUBLE_EQ(parsed("2:05.250"), 125.25);
  EXPECT_DOUBLE_EQ(parsed("26:00:00"), 93600);
  // With a unit of 60 the 30 counts minutes and the 1 counts sixty of them: (1 * 60 + 30) * 60 =
  // 5400.
  EXPECT_DOUBLE_EQ(parsed("1:30", 2, 60), 5400) << "the last field counts the given unit";
  EXPECT_DOUBLE_EQ(parsed("45", 1, 1), 45);

  // Whole seconds survive printing and reading again, including a negative value: -61 is printed
  // as "-1:01".
  for (const double seconds : {0.0, 5.0, 125.0, 3723.0, 93600.0, -61.0, 359999.0}) {
    EXPECT_DOUBLE_EQ(parsed(duration(seconds, false).c_str()), seconds);
  }
  // These values need the printed milliseconds to come back unchanged; without them 0.001 would be
  // read as 0.
  for (const double seconds : {125.25, -3723.5, 0.001}) {
    EXPECT_DOUBLE_EQ(parsed(duration(seconds, true).c_str()), seconds);
  }
}

TEST_F(LocaleFormatTest, TextsThatAreNoDurationFailAndLeaveTheValue) {
  // The rules behind these: a field after a colon stays below 60, no field is empty, only the last
  // may have a fraction, and a sign stands once, at the front, directly before a digit. Exponents,
  // hexadecimal and unit names, which a general number reader might take, are refused too.
  const char* const notDurations[] = {"",     "   ",    "abc",  "1:75",  "1:2:3:4", "1.5:00", "1::2", ":30",
                                      "1:30:", "- 5",   "1e3",  "5 s",   "--5",     "1:-30",  "0x10", "1:60"};
  for (const char* text : notDurations) {
    EXPECT_EQ(parsed(text), -999.0) << '"' << text << '"';
  }
  EXPECT_EQ(parsed("1:02:03", 2, 1), -999.0) << "more fields than allowed";
  // The limits are checked for themselves: "5" has a single field, yet a maximum of 0 or 4 fields
  // fails, and so does a unit of 0 seconds.
  EXPECT_EQ(parsed("5", 0, 1), -999.0);
  EXPECT_EQ(parsed("5", 4, 1), -999.0);
  EXPECT_EQ(parsed("5", 3, 0), -999.0);
  double seconds = 1.0;
  EXPECT_EQ(locale->parseDuration(seconds, nullptr, 3, 1), kResultFailed);
  // This call bypasses parsed(), so it checks for itself that a null text leaves the value alone.
  EXPECT_EQ(seconds, 1.0);
}

TEST_F(LocaleFormatTest, ByteSizesInBinaryAndSIUnits) {
  struct Case {
    double bytes;
    int flags;
    const char* text;
  };
  // The unit is chosen after rounding: 1023.6 bytes round to 1024 and print as 1.00 KB, and one
  // byte less than a megabyte gives 1.00 MB, not 1024 KB. Scaled values show three significant
  // digits, so 10239 / 1024 = 9.999 prints as 10.0 and not 10.00. GB is the largest unit, so
  // larger sizes just grow in digits, as in 2048 GB. The singular "byte" holds for -1 as well.
  const Case cases[] = {
      {0, 0, "0 bytes"},
      {1, 0, "1 byte"},
      {512, 0, "512 bytes"},
      {1023, 0, "1023 bytes"},
      {1023.6, 0, "1.00 KB"},
      {1024, 0, "1.00 KB"},
      {1536, 0, "1.50 KB"},
      {10239, 0, "10.0 KB"},
      {512 * kKB, 0, "512 KB"},
      {kMB - 1, 0, "1.00 MB"},
      {15.5 * kMB, 0, "15.5 MB"},
      {2048 * kGB, 0, "2048 GB"},
      {-1536, 0, "-1.50 KB"},
      {-1, 0, "-1 byte"},
      {999, kLocaleSIUnits, "999 bytes"},
      {1000, kLocaleSIUnits, "1.00 kB"},
      {1024, kLocaleSIUnits, "1.02 kB"},
      {1500000, kLocaleSIUnits, "1.50 MB"},
      {3e9, kLocaleSIUnits, "3.00 GB"},
      {2e12, kLocaleSIUnits, "2000 GB"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(byteSize(c.bytes, c.flags), c.text) << c.bytes << " flags " << c.flags;
  }
  EXPECT_EQ(byteSize(kNaN, 0), "<failed>");
  EXPECT_EQ(byteSize(-kInfinity, kLocaleSIUnits), "<failed>");
  // A flag bit the locale does not know makes the print fail; it is not ignored.
  EXPECT_EQ(byteSize(1, 2), "<failed>") << "unknown flags";
  EXPECT_EQ(locale->printByteSize(nullptr, 1, 0), kResultFailed);
}

TEST_F(LocaleFormatTest, RatesAreByteSizesPerSecond) {
  // Below the first scaled unit a rate uses "B" for every count, so the singular and plural of
  // byte sizes do not arise.
  EXPECT_EQ(rate(1, 0), "1 B/s");
  EXPECT_EQ(rate(512, 0), "512 B/s");
  EXPECT_EQ(rate(1536, 0), "1.50 KB/s");
  EXPECT_EQ(rate(2.5 * kMB, 0), "2.50 MB/s");
  EXPECT_EQ(rate(3000, kLocaleSIUnits), "3.00 kB/s");
  EXPECT_EQ(rate(45e6, kLocaleSIUnits), "45.0 MB/s");
  EXPECT_EQ(rate(kNaN, 0), "<failed>");
  // -1 sets every bit, the unknown ones included, and is refused although the SI bit is among
  // them.
  EXPECT_EQ(rate(1, -1), "<failed>");
}

}  // namespace
