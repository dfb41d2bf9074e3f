// The named formatters: registration, print and scan of every registrar's
// formatter, and what a failed print or scan leaves behind.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "foundation/tests/containerfakes.h"
#include "foundation/values/boxeddatetime.h"
#include "foundation/formatters/formatter.h"
#include "foundation/formatters/formatterregistrar.h"
#include "foundation/text/mutablecstring.h"
#include "foundation/text/string.h"
#include "foundation/text/variant.h"

namespace QEL {
namespace {

using ContainerTesting::floatValue;
using ContainerTesting::intValue;
using ContainerTesting::textValue;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

std::string textOf(const String& text) { return MutableCString::fromString(text, kEncodingUtf8).str(); }

// Reads the reference count and leaves it as it was, since the retain is matched by the release.
// The object needs a living reference for this.
uint32_t countOf(IUnknown* unknown) {
  unknown->retain();
  return unknown->release();
}

// One formatter made by the registrar of that name, released at scope end.
class Made {
 public:
  // An unknown name is recorded as a test failure but does not stop the test. The formatter is
  // then null, which the destructor allows for, while operator-> hands the null on unchecked.
  explicit Made(const char* name) {
    const FormatterRegistrar* registrar = findFormatterRegistrar(name);
    EXPECT_NE(registrar, nullptr) << name;
    formatter = registrar != nullptr ? registrar->create() : nullptr;
  }
  // A copy would release the same single reference a second time.
  Made(const Made&) = delete;
  Made& operator=(const Made&) = delete;
  ~Made() {
    if (formatter != nullptr) {
      formatter->release();
    }
  }
  Formatter* operator->() const { return formatter; }
  Formatter* get() const { return formatter; }

  // The printed text, or "<false>" when print failed (and then the text
  // must still be the one it was given).
  std::string printed(const Variant& value) const {
    // The starting text is one that no case expects, so a failed print that wrote to it is
    // noticed.
    String text("untouched");
    if (!formatter->print(text, value)) {
      EXPECT_EQ(textOf(text), "untouched");
      return "<false>";
    }
    return textOf(text);
  }

 private:
  Formatter* formatter = nullptr;
};

// Wraps a newly made date and time in a variant. The object starts with one reference, setObject
// adds the variant's, and the release drops the first. The caller's pointer then stays usable
// while the variant or a copy of it holds the object.
Variant dateTimeValue(Boxed::DateTime* boxed) {
  Variant value;
  value.setObject(static_cast<IBoxedDateTime*>(boxed));
  boxed->release();  // the variant holds the one reference now
  return value;
}

// The fields run year, month, day, hour, minute, second, millisecond. All differ from zero, so a
// part that is dropped or cleared shows up.
constexpr DateTime kSampleDateTime{2024, 3, 5, 7, 8, 9, 123};

TEST(FormatterRegistrars, FifteenInRegistrationOrder) {
  const char* const expected[] = {
      "System.Duration",      "System.ByteSize",     "System.SIByteSize",       "System.BytesPerSecond",
      "System.SIBytesPerSecond", "System.Percent",   "System.PercentFloat",     "System.PercentInt",
      "System.Int",           "System.DateTime",     "System.PortableDateTime", "System.ISODateTime",
      "System.TimeAgo",       "System.TimeAhead",    "System.PlusOne",
  };
  const Vector<Pointer>& registrars = getFormatterRegistrars();
  // This has to stop the test on a mismatch, because the loop below runs to the count and indexes
  // expected with it.
  ASSERT_EQ(registrars.count(), 15);
  EXPECT_EQ(registrars.growthStep(), 5);
  for (int i = 0; i < registrars.count(); ++i) {
    const auto* registrar = static_cast<const FormatterRegistrar*>(registrars.at(i));
    // The position matters as well as the name: entry i of the list must be entry i of expected,
    // and a lookup by that name must lead back to the same registrar.
    EXPECT_STREQ(registrar->getName(), expected[i]);
    EXPECT_EQ(findFormatterRegistrar(expected[i]), registrar);
  }
  EXPECT_EQ(findFormatterRegistrar("system.percent"), nullptr) << "names compare exactly";
  EXPECT_EQ(findFormatterRegistrar("System.Percent "), nullptr);
  EXPECT_EQ(findFormatterRegistrar(nullptr), nullptr);
}

TEST(FormatterRegistrars, EachMakesANewFormatterCarryingItsNameAndFlags) {
  for (int i = 0; i < getFormatterRegistrars().count(); ++i) {
    const auto* registrar = static_cast<const FormatterRegistrar*>(getFormatterRegistrars().at(i));
    SCOPED_TRACE(registrar->getName());
    Made first(registrar->getName());
    Made second(registrar->getName());
    ASSERT_NE(first.get(), nullptr);
    EXPECT_NE(first.get(), second.get());
    EXPECT_EQ(countOf(first.get()), 1u);
    // This compares the pointers and not the characters: the formatter carries the registrar's own
    // name text.
    EXPECT_EQ(first->getName(), registrar->getName());
    // Of all the registered formatters, System.Percent alone has the flag. System.PercentFloat
    // also prints 0.5 as "50%", yet it must report 0.
    const bool normalized = std::strcmp(registrar->getName(), "System.Percent") == 0;
    EXPECT_EQ(first->getFlags(), normalized ? Formatter::kNormalized : 0);

    Formatter* asFormatter = nullptr;
    ASSERT_EQ(queryInterfaceOf(first.get(), &asFormatter), kResultOk);
    EXPECT_EQ(asFormatter, first.get());
    // One reference is held by first and one was added by the query. The query answers with the
    // same address, so either pointer can be used to count.
    EXPECT_EQ(countOf(first.get()), 2u);
    asFormatter->release();
    void* unknown = nullptr;
    ASSERT_EQ(first->queryInterface(kIUnknownUID, &unknown), kResultOk);
    static_cast<IUnknown*>(unknown)->release();
    // Starts out non-null, so the check after the failed query proves that the pointer was
    // cleared.
    void* other = first.get();
    EXPECT_EQ(first->queryInterface(IBoxedDateTime::iid, &other), kNoInterface);
    EXPECT_EQ(other, nullptr);
  }
}

TEST(NamedFormatters, PrintTable) {
  struct Case {
    const char* formatter;
    Variant value;
    const char* text;
  };
  // Percentages and System.Int round half away from zero: 0.125 is 12.5 percent and prints "13%".
  // A result that rounds to zero has no minus sign, so -0.004 gives "0%". A text value is not
  // parsed and counts as 0. System.PlusOne cuts the decimals off before adding: -2.9 becomes -2
  // and prints "-1". System.Duration rounds to whole seconds, so 59.5 becomes 60 and prints
  // "1:00". The byte sizes divide 1536 by 1024 and, for SI, 1500 by 1000, both giving 1.50.
  const Case cases[] = {
      {"System.Percent", floatValue(0.5), "50%"},
      {"System.Percent", floatValue(-0.004), "0%"},
      {"System.Percent", floatValue(0.125), "13%"},
      {"System.Percent", floatValue(-0.125), "-13%"},
      {"System.Percent", intValue(1), "100%"},
      {"System.Percent", textValue("0.5"), "0%"},
      {"System.PercentFloat", floatValue(0.5), "50%"},
      {"System.PercentInt", floatValue(49.5), "50%"},
      {"System.PercentInt", floatValue(-49.5), "-50%"},
      {"System.PercentInt", intValue(7), "7%"},
      {"System.Int", floatValue(2.5), "3"},
      {"System.Int", floatValue(-2.5), "-3"},
      {"System.Int", floatValue(-0.4), "0"},
      {"System.Int", intValue(42), "42"},
      {"System.Int", floatValue(1e10), "10000000000"},
      {"System.PlusOne", intValue(0), "1"},
      {"System.PlusOne", floatValue(2.9), "3"},
      {"System.PlusOne", floatValue(-2.9), "-1"},
      {"System.PlusOne", textValue("4"), "1"},
      {"System.Duration", floatValue(125), "2:05"},
      {"System.Duration", intValue(3723), "1:02:03"},
      {"System.Duration", floatValue(59.5), "1:00"},
      {"System.ByteSize", intValue(1536), "1.50 KB"},
      {"System.ByteSize", intValue(512), "512 bytes"},
      {"System.SIByteSize", intValue(1500), "1.50 kB"},
      {"System.SIByteSize", floatValue(2e6), "2.00 MB"},
      {"System.BytesPerSecond", intValue(1536), "1.50 KB/s"},
      {"System.SIBytesPerSecond", intValue(3000), "3.00 kB/s"},
  };
  for (const Case& c : cases) {
    // The value's text form is needed only for the message of a failed case.
    String shown;
    c.value.toText(shown);
    EXPECT_EQ(Made(c.formatter).printed(c.value), c.text) << c.formatter << " of " << textOf(shown);
  }
}

TEST(NamedFormatters, DateFormattersPrintABoxedDateTime) {
  const Variant sample = dateTimeValue(new Boxed::DateTime(kSampleDateTime));
  // ISODateTime leaves out the 123 milliseconds that PortableDateTime prints, and DateTime shows a
  // 12-hour clock without a leading zero on the hour.
  EXPECT_EQ(Made("System.ISODateTime").printed(sample), "2024-03-05T07:08:09");
  EXPECT_EQ(Made("System.PortableDateTime").printed(sample), "2024/03/05 07:08:09.123");
  EXPECT_EQ(Made("System.DateTime").printed(sample), "Mar 5, 2024 7:08:09 AM");

  // A part that is no calendar day or time of day is left out, and so is
  // the space between the parts.
  const Variant noDay = dateTimeValue(new Boxed::DateTime(DateTime{2020, 2, 31, 19, 0, 5, 0}));
  // February has no 31st, so the date part is dropped; hour 19 prints as 7 PM.
  EXPECT_EQ(Made("System.DateTime").printed(noDay), "7:00:05 PM");
  const Variant noTime = dateTimeValue(new Boxed::DateTime(DateTime{2020, 2, 28, 24, 0, 0, 0}));
  // Hour 24 is outside the day, so the date alone remains.
  EXPECT_EQ(Made("System.DateTime").printed(noTime), "Feb 28, 2020");

  // Any other value prints the empty text, and that is no failure.
  for (const char* name : {"System.DateTime", "System.PortableDateTime", "System.ISODateTime"}) {
    EXPECT_EQ(Made(name).printed(intValue(5)), "") << name;
    EXPECT_EQ(Made(name).printed(Variant()), "") << name;
  }
}

// A print that fails must answer false and leave the caller's text alone; printed checks the text
// and turns the failure into "<false>".
TEST(NamedFormatters, FailedPrintsLeaveTheText) {
  struct Case {
    const char* formatter;
    Variant value;
  };
  // Numbers fail when they are not finite or do not fit the result. 1e300 is far beyond a 64-bit
  // integer, and adding one to the largest int64_t would overflow. TimeAgo and TimeAhead fail on a
  // plain integer, where the three date formatters above print an empty text instead.
  const Case cases[] = {
      {"System.Percent", floatValue(kNaN)},
      {"System.PercentInt", floatValue(std::numeric_limits<double>::infinity())},
      {"System.Int", floatValue(1e300)},
      {"System.Int", floatValue(kNaN)},
      {"System.PlusOne", floatValue(kNaN)},
      {"System.PlusOne", intValue(std::numeric_limits<int64_t>::max())},
      {"System.Duration", floatValue(kNaN)},
      {"System.Duration", floatValue(1e13)},
      {"System.ByteSize", floatValue(kNaN)},
      {"System.BytesPerSecond", floatValue(kNaN)},
      {"System.TimeAgo", intValue(5)},
      {"System.TimeAhead", intValue(5)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Made(c.formatter).printed(c.value), "<false>") << c.formatter;
  }
}

// The scanned value, as its type and text form, or "<false>" when the scan
// failed (and then the value must be the one it was given).
std::string scanned(const char* formatter, const char* text) {
  // An integer that no scan in the tables yields, so an untouched value can be told from a scanned
  // one.
  Variant value = intValue(77);
  if (!Made(formatter)->scan(value, String(text))) {
    EXPECT_TRUE(value.valueType() == VariantRecord::kInt && value.intValue == 77) << formatter << " " << text;
    return "<false>";
  }
  String shown;
  value.toText(shown);
  // The type is part of the result because the number alone would hide a wrong one:
  // System.PercentInt must give "int 50" and not "float 50".
  const char* type = value.valueType() == VariantRecord::kInt     ? "int "
                     : value.valueType() == VariantRecord::kFloat ? "float "
                                                                  : "other ";
  return type + textOf(shown);
}

TEST(NamedFormatters, ScanTable) {
  struct Case {
    const char* formatter;
    const char* text;
    const char* value;
  };
  // System.Percent divides by 100, so "12.5" gives 0.125. System.PlusOne undoes its print: "2.9"
  // is cut to 2 and gives 1. Units are matched by case: "2 mb" and, for SI, "2 KB" have no known
  // unit and stay 2, while "2 KB MB" takes KB and gives 2 * 1024 = 2048. "2:05" is 2 * 60 + 5 =
  // 125 seconds, and "-0:05" keeps its sign although the minutes are zero.
  const Case cases[] = {
      {"System.Percent", "50%", "float 0.5"},
      {"System.Percent", "12.5", "float 0.125"},
      {"System.PercentFloat", "50 %", "float 0.5"},
      {"System.PercentInt", "50%", "int 50"},
      {"System.PercentInt", "-7", "int -7"},
      {"System.Int", "42", "int 42"},
      {"System.Int", " -3 apples", "int -3"},
      {"System.PlusOne", "1", "int 0"},
      {"System.PlusOne", "0", "int -1"},
      {"System.PlusOne", "2.9", "int 1"},
      {"System.ByteSize", "2 MB", "float 2097152"},
      {"System.ByteSize", "2 mb", "float 2"},
      {"System.ByteSize", "1.5 KB", "float 1536"},
      {"System.ByteSize", "3GB", "float 3221225472"},
      {"System.ByteSize", "2 KB MB", "float 2048"},
      {"System.ByteSize", "512 bytes", "float 512"},
      {"System.SIByteSize", "1.50 kB", "float 1500"},
      {"System.SIByteSize", "2 MB", "float 2e+06"},
      {"System.SIByteSize", "2 KB", "float 2"},
      {"System.Duration", "2:05", "float 125"},
      {"System.Duration", "1:02:03", "float 3723"},
      {"System.Duration", "-0:05", "float -5"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(scanned(c.formatter, c.text), c.value) << c.formatter << " \"" << c.text << '"';
  }
}

TEST(NamedFormatters, FailedScansLeaveTheValue) {
  struct Case {
    const char* formatter;
    const char* text;
  };
  // The number has to come first, so "x5" and "kB 5" fail where " -3 apples" is read. Twenty nines
  // exceed a 64-bit integer, and 75 is no valid count of seconds after a colon. The date texts
  // fail although some are well formed, because the value passed in is an integer and holds no
  // date to fill.
  const Case cases[] = {
      {"System.Percent", "abc"},      {"System.Percent", ""},          {"System.PercentInt", "x5"},
      {"System.Int", ""},             {"System.Int", "99999999999999999999"}, {"System.ByteSize", "MB"},
      {"System.SIByteSize", "kB 5"},  {"System.PlusOne", "abc"},       {"System.PlusOne", ""},
      {"System.Duration", "1:75"},    {"System.Duration", "soon"},     {"System.BytesPerSecond", "5"},
      {"System.SIBytesPerSecond", "5"}, {"System.DateTime", "2024/03/05"}, {"System.TimeAgo", "5"},
      {"System.TimeAhead", "5"},      {"System.PortableDateTime", "2024/03/05"},
      {"System.ISODateTime", "2024-03-05T07:08:09"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(scanned(c.formatter, c.text), "<false>") << c.formatter << " \"" << c.text << '"';
  }
}

// Prints a value and scans the text back. This works for values that lose nothing in print: 1.5 *
// 1048576 shows as 1.50 in MB, and two decimals are enough to restore it. A value with more digits
// than its text shows would not come back equal.
TEST(NamedFormatters, PrintedTextsScanBackToTheValue) {
  struct Case {
    const char* formatter;
    Variant value;
  };
  const Case cases[] = {
      {"System.Percent", floatValue(0.25)},     {"System.PercentInt", intValue(-12)},
      {"System.Int", intValue(123456789012)},  {"System.PlusOne", intValue(4)},
      {"System.Duration", floatValue(3723)},    {"System.ByteSize", floatValue(1.5 * 1048576)},
      {"System.SIByteSize", floatValue(2.5e9)}, {"System.ByteSize", floatValue(700)},
  };
  for (const Case& c : cases) {
    Made formatter(c.formatter);
    String text;
    ASSERT_TRUE(formatter->print(text, c.value)) << c.formatter;
    Variant back;
    ASSERT_TRUE(formatter->scan(back, text)) << c.formatter << " " << textOf(text);
    EXPECT_TRUE(back.isEqual(c.value)) << c.formatter << " " << textOf(text);
  }
}

// Date scans write into the object that the variant already holds and do not replace it, so the
// variant must hold a date and time beforehand.
TEST(NamedFormatters, DateScansFillTheHeldDateTime) {
  struct Case {
    const char* formatter;
    const char* text;
    DateTime expected;
  };
  const Case cases[] = {
      {"System.PortableDateTime", "2024/03/05 07:08:09.123", {2024, 3, 5, 7, 8, 9, 123}},
      {"System.PortableDateTime", "2024/03/05", {2024, 3, 5, 0, 0, 0, 0}},
      {"System.ISODateTime", "2024-03-05T07:08:09", {2024, 3, 5, 7, 8, 9, 0}},
      {"System.ISODateTime", "2024-03", {2024, 3, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    // The starting fields are all nonzero and differ from those expected, so the zeros in the
    // table prove that parts missing from the text are cleared. "2024/03/05" must reset the time,
    // and "2024-03" gives day 0.
    auto* boxed = new Boxed::DateTime(DateTime{1999, 9, 9, 9, 9, 9, 500});
    // The variant now holds the sole reference; boxed can be read below because value lives to the
    // end of the loop body.
    Variant value = dateTimeValue(boxed);
    ASSERT_TRUE(Made(c.formatter)->scan(value, String(c.text))) << c.text;
    EXPECT_EQ(value.object, static_cast<IUnknown*>(static_cast<IBoxedDateTime*>(boxed))) << "filled in place";
    const DateTime& got = boxed->getValue();
    // As vectors the seven fields are compared at once, and a failure prints both lists.
    EXPECT_EQ(std::vector<int32_t>({got.year, got.month, got.day, got.hour, got.minute, got.second,
                                    got.millisecond}),
              std::vector<int32_t>({c.expected.year, c.expected.month, c.expected.day, c.expected.hour,
                                    c.expected.minute, c.expected.second, c.expected.millisecond}))
        << c.text;
  }
}

// The counterpart of the test above: the variant holds a date and time, but the text is unreadable
// for the formatter. System.DateTime refuses even "Mar 5, 2024", which has the form of the dates
// it prints.
TEST(NamedFormatters, DateScansThatCannotReadTheTextKeepTheDateTime) {
  for (const char* name : {"System.PortableDateTime", "System.ISODateTime", "System.DateTime"}) {
    for (const char* text : {"", "abc", "Mar 5, 2024"}) {
      // A new object for each pair, so a change made by one failed scan cannot carry over into the
      // next case.
      auto* boxed = new Boxed::DateTime(kSampleDateTime);
      Variant value = dateTimeValue(boxed);
      EXPECT_FALSE(Made(name)->scan(value, String(text))) << name << " \"" << text << '"';
      EXPECT_EQ(boxed->getValue().toOrdinal(), kSampleDateTime.toOrdinal());
      // The sample's milliseconds are not zero, so a failed scan that cleared them would be caught
      // here.
      EXPECT_EQ(boxed->getValue().millisecond, 123);
    }
  }
}

}  // namespace
}  // namespace QEL
