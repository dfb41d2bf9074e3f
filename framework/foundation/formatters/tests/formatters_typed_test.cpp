// The typed value formats: registration, print into a caller's buffer and
// scan from it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "foundation/formatters/formattertypedformats.h"
#include "foundation/formatters/formattervalueformat.h"

namespace QEL {
namespace {

// An unknown name fails the test but not fatally, so a usable reference is still needed: the
// static int format lets the caller carry on without a null check.
const ValueFormat& formatNamed(const char* name) {
  const ValueFormat* format = ValueFormat::find(name);
  EXPECT_NE(format, nullptr) << name;
  static const IntValueFormat missing("missing");
  return format != nullptr ? *format : missing;
}

// Returns what print wrote. The buffer is filled with '#' first, so a print that writes nothing
// yields 256 of them rather than an empty string; an expected "" therefore proves that a
// terminator was stored. strnlen keeps the read inside the buffer when none was.
std::string printed(const ValueFormat& format, float value) {
  char buffer[256];
  std::memset(buffer, '#', sizeof buffer);
  ValueText request;
  request.text = buffer;
  request.size = sizeof buffer;
  request.value = value;
  format.print(request);
  // Compares the bytes, since a NaN is unequal to itself and == would not tell -0.0 from 0.0.
  EXPECT_EQ(std::memcmp(&request.value, &value, sizeof value), 0) << "print leaves the value";
  return std::string(buffer, strnlen(buffer, sizeof buffer));
}

std::string printed(const char* name, float value) { return printed(formatNamed(name), value); }

TEST(ValueFormats, SevenRegisteredInOrder) {
  const char* const expected[] = {"int", "float", "percent", "percent.1", "percent.2", "percentrange", "leadingzero"};
  const ValueFormat::Registry& registry = ValueFormat::getList();
  // Must be an ASSERT: the loop below indexes expected by the registry's count, and an eighth
  // format would read past the array.
  ASSERT_EQ(registry.formats.count(), 7);
  EXPECT_EQ(registry.formats.growthStep(), 5);
  EXPECT_EQ(registry.owned.count(), 0);
  for (int i = 0; i < registry.formats.count(); ++i) {
    const auto* format = static_cast<const ValueFormat*>(registry.formats.at(i));
    EXPECT_STREQ(format->getName(), expected[i]);
    // Compares addresses: find must hand out the registered object itself, not another format of
    // the same name.
    EXPECT_EQ(ValueFormat::find(expected[i]), format);
  }
  EXPECT_EQ(ValueFormat::find("percent.1"), &ValueFormat::getPercent(1));
  // Names are matched with regard to case, and a null name finds nothing.
  EXPECT_EQ(ValueFormat::find("Int"), nullptr);
  EXPECT_EQ(ValueFormat::find(nullptr), nullptr);
}

TEST(ValueFormats, PrintTable) {
  struct Case {
    const char* format;
    float value;
    const char* text;
  };
  // "int" cuts towards zero, the percent formats and "leadingzero" round halves away from it:
  // 0.125 is 12.5 percent and prints 13, -0.125 prints -13. Percentages are kept to tenths even
  // with two decimals, so 0.12345 gives "12.30 %" and -0.0005, or -0.05 percent, gives "-0.10 %".
  // A result that rounds to zero loses its sign. "leadingzero" pads to two digits and does not
  // count the sign, hence "-05".
  const Case cases[] = {
      {"int", 1234.9f, "1234"},
      {"int", -1234.9f, "-1234"},
      {"int", -0.5f, "0"},
      {"int", 1e10f, "10000000000"},
      {"float", 3.14159f, "3.14"},
      {"float", -2.5f, "-2.50"},
      {"float", 0.0f, "0.00"},
      {"percent", 0.12345f, "12 %"},
      {"percent.1", 0.12345f, "12.3 %"},
      {"percent.2", 0.12345f, "12.30 %"},
      {"percent.1", 0.5f, "50.0 %"},
      {"percent", 0.5f, "50 %"},
      {"percent", 0.125f, "13 %"},
      {"percent", -0.125f, "-13 %"},
      {"percent.1", -0.0125f, "-1.3 %"},
      {"percent", -0.0004f, "0 %"},
      {"percent.1", -0.0004f, "0.0 %"},
      {"percent.2", -0.0005f, "-0.10 %"},
      {"percent.2", 1.0f, "100.00 %"},
      {"percentrange", 50.0f, "50%"},
      {"percentrange", 49.5f, "50%"},
      {"percentrange", -49.5f, "-50%"},
      {"leadingzero", 5.0f, "05"},
      {"leadingzero", 10.0f, "10"},
      {"leadingzero", 9.6f, "10"},
      {"leadingzero", 0.0f, "00"},
      {"leadingzero", 123.0f, "123"},
      {"leadingzero", -5.0f, "-05"},
      {"leadingzero", -0.4f, "00"},
      {"leadingzero", -12.0f, "-12"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(printed(c.format, c.value), c.text) << c.format << " of " << c.value;
  }
}

// The result here is an empty, terminated text, not an untouched buffer. "float" is left out of
// the names because it wants no whole number.
TEST(ValueFormats, ValuesThatAreNotFinitePrintNothingWhereAWholeNumberIsWanted) {
  const float notFinite[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity()};
  for (const float value : notFinite) {
    for (const char* name : {"int", "percent", "percent.2", "percentrange", "leadingzero"}) {
      EXPECT_EQ(printed(name, value), "") << name << " of " << value;
    }
  }
  // 3e38 times 1000 is 3e41, above the largest float of about 3.4e38, so a finite input can still
  // end up infinite on the way.
  EXPECT_EQ(printed("percent", 3e38f), "") << "beyond the float range once in tenths of a percent";
  // The limit is that of a signed 64-bit integer, about 9.22e18; 1e19 would still fit an unsigned
  // one.
  EXPECT_EQ(printed("leadingzero", 1e19f), "") << "beyond 64 bits";
}

// The unit is joined to the number by one blank. The number itself follows the rules of its
// format: 12.7 is cut to 12, and -1.5 gets two decimals.
TEST(ValueFormats, UnitTextFollowsTheNumber) {
  const IntValueFormat milliseconds("int.ms", "ms");
  const FloatValueFormat decibels("float.dB", "dB");
  EXPECT_EQ(printed(milliseconds, 12.7f), "12 ms");
  EXPECT_EQ(printed(decibels, -1.5f), "-1.50 dB");
}

TEST(ValueFormats, PrintKeepsWithinTheCallersBuffer) {
  struct Case {
    const char* format;
    float value;
    int size;
    const char* text;
  };
  // The size includes the terminator: 1234 in 3 bytes becomes "12", in 1 byte the empty text, and
  // needs 5 to come out whole. A text that does not fit is cut off, not refused.
  const Case cases[] = {
      {"int", 1234.0f, 3, "12"},          {"int", 1234.0f, 1, ""},           {"float", 1.5f, 4, "1.5"},
      {"percent.1", 0.5f, 4, "50."},      {"percentrange", 50.0f, 3, "50"},  {"leadingzero", 5.0f, 2, "0"},
      {"int", 1234.0f, 5, "1234"},
  };
  for (const Case& c : cases) {
    char buffer[16];
    // The fill makes an overrun visible at buffer[c.size]. Sizes in the table must stay below 16
    // for that byte to exist.
    std::memset(buffer, '#', sizeof buffer);
    ValueText request;
    request.text = buffer;
    request.size = c.size;
    request.value = c.value;
    formatNamed(c.format).print(request);
    EXPECT_STREQ(buffer, c.text) << c.format << " into " << c.size;
    EXPECT_EQ(buffer[c.size], '#') << "nothing written beyond the buffer";
  }

  // No buffer, or none to speak of: nothing is written.
  for (int size : {0, -1}) {
    // Not even a terminator may be stored for these sizes, so "abc" has to survive all registered
    // formats.
    char buffer[4] = "abc";
    ValueText request;
    request.text = buffer;
    request.size = size;
    request.value = 7.0f;
    for (int i = 0; i < ValueFormat::getList().formats.count(); ++i) {
      static_cast<const ValueFormat*>(ValueFormat::getList().formats.at(i))->print(request);
    }
    EXPECT_STREQ(buffer, "abc");
  }
  // The size claims 16 bytes but text is never set, so print has to look at the pointer as well as
  // the size. Nothing is asserted; the calls only have to return.
  ValueText noBuffer;
  noBuffer.size = 16;
  formatNamed("int").print(noBuffer);
  formatNamed("percent").print(noBuffer);
}

// The full text would be "1 " and 200 letters, 202 characters. The 256 bytes offered by printed
// would hold it, so the cut at 127 comes from the format and not from the caller's size.
TEST(ValueFormats, TextsAreMadeInABufferOf127Characters) {
  const std::string longUnit(200, 'u');
  const IntValueFormat verbose("int.verbose", longUnit.c_str());
  const std::string text = printed(verbose, 1.0f);
  EXPECT_EQ(text.size(), 127u);
  EXPECT_EQ(text.substr(0, 4), "1 uu");
}

// The value a scan stored, or the marker -999 when it failed (which must
// leave the value alone).
float scanned(const char* name, const char* text, int size = -1) {
  // The request takes a writable pointer, hence the copy of the text. A negative size stands for
  // the whole text with its terminator; 0 is passed on as it is.
  std::string buffer = text != nullptr ? text : "";
  ValueText request;
  request.text = text != nullptr ? buffer.data() : nullptr;
  // With a null text this still gives size 1, so a refusal is due to the missing pointer and not
  // to an empty buffer.
  request.size = size >= 0 ? size : static_cast<int>(buffer.size()) + 1;
  request.value = -999.0f;
  const bool read = formatNamed(name).scan(request);
  // The answer and the value must agree: success without a stored value fails here, and so does
  // failure with one.
  EXPECT_EQ(read, request.value != -999.0f) << name << " \"" << (text != nullptr ? text : "null") << '"';
  return request.value;
}

TEST(ValueFormats, ScanTable) {
  struct Case {
    const char* format;
    const char* text;
    float value;
  };
  // Comma and point both serve as decimal sign, and leading blanks and a trailing unit are
  // skipped. "int" drops the fraction, so 12.9 reads as 12. The percent formats divide by 100,
  // turning "12,5 %" into 0.125, while "percentrange" keeps 50 as 50.
  const Case cases[] = {
      {"int", "42", 42.0f},
      {"int", " -7 ms", -7.0f},
      {"int", "+3", 3.0f},
      {"int", "12.9", 12.0f},
      {"float", "12,5", 12.5f},
      {"float", "-0.25", -0.25f},
      {"float", "  3.5 dB", 3.5f},
      {"float", "1e3", 1000.0f},
      {"percent", "50", 0.5f},
      {"percent", "12,5 %", 0.125f},
      {"percent.1", "50.0 %", 0.5f},
      {"percent.2", "-0.10 %", -0.001f},
      {"percentrange", "50%", 50.0f},
      {"leadingzero", "05", 5.0f},
      {"leadingzero", "-05", -5.0f},
  };
  for (const Case& c : cases) {
    // Allows a few units in the last place, as values such as -0.001 have no exact float.
    EXPECT_FLOAT_EQ(scanned(c.format, c.text), c.value) << c.format << " \"" << c.text << '"';
  }
}

TEST(ValueFormats, ScansThatReadNoNumberFailAndLeaveTheValue) {
  for (int i = 0; i < ValueFormat::getList().formats.count(); ++i) {
    const char* name = static_cast<const ValueFormat*>(ValueFormat::getList().formats.at(i))->getName();
    // "nan" and "inf" are listed because the C library's number parsers accept them, whereas a
    // scan must not.
    for (const char* text : {"", "abc", "-", "%", "nan", "inf"}) {
      EXPECT_EQ(scanned(name, text), -999.0f) << name << " \"" << text << '"';
    }
    EXPECT_EQ(scanned(name, nullptr), -999.0f) << name << " without a text";
    EXPECT_EQ(scanned(name, "5", 0), -999.0f) << name << " with a buffer of size 0";
  }
  // The largest float is about 3.4e38, and the integer on the next line is about 1e20 against a
  // 64-bit limit of about 9.2e18.
  EXPECT_EQ(scanned("float", "1e39"), -999.0f) << "beyond the float range";
  EXPECT_EQ(scanned("int", "99999999999999999999"), -999.0f) << "beyond 64 bits";
}

TEST(ValueFormats, ScanReadsNoFurtherThanTheBuffer) {
  // "12" fills the buffer; the "34" after it belongs to someone else.
  EXPECT_EQ(scanned("int", "1234", 2), 12.0f);
  // Three bytes hold "1.5" and no terminator, so the scan has to stop by the size alone.
  EXPECT_EQ(scanned("float", "1.534", 3), 1.5f);
}

TEST(ValueFormats, TheBaseScansNothing) {
  // A format that only prints.
  class Label : public ValueFormat {
   public:
    Label() : ValueFormat("label") {}
    void print(ValueText&) const override {}
  };
  const Label label;
  char text[] = "5";
  ValueText request;
  request.text = text;
  request.size = sizeof text;
  request.value = 1.0f;
  // The request is a good one, "5" with its terminator, so the refusal can only come from the
  // base's scan, which Label does not override.
  EXPECT_FALSE(label.scan(request));
  EXPECT_EQ(request.value, 1.0f);
}

}  // namespace
}  // namespace QEL
