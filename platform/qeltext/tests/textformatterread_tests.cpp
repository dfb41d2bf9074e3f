// Reading the number at the start of a string object's text: what the
// value formatters scan, where the unit or percent sign follows the number.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "stringtestsupport.h"

namespace QEL::Testing {
namespace {

struct ReadResult {
  tresult result;
  double doubleValue;
  int64_t intValue;
};

// Reads both ways; the values start at a marker so a failed read shows it
// left them alone.
ReadResult readBoth(std::u16string_view text) {
  Ref<IStringObject> object = makeString(text);
  ITextFormatter* formatter = nullptr;
  EXPECT_EQ(queryInterfaceOf(object.get(), &formatter), kResultOk);
  ReadResult read{kResultOk, -777.0, -777};
  read.result = formatter->readDouble(read.doubleValue);
  formatter->readInt64(read.intValue);
  formatter->release();
  return read;
}

TEST(TextFormatterRead, ReadsTheLeadingNumberAndIgnoresTheRest) {
  struct Case {
    std::u16string text;
    double asDouble;
    int64_t asInt;
  };
  const Case cases[] = {
      {u"2", 2.0, 2},
      {u"2 MB", 2.0, 2},
      {u"50%", 50.0, 50},
      {u"  -12.5 dB", -12.5, -12},
      {u"+7", 7.0, 7},
      {u"1e3x", 1000.0, 1},
      {u".5", 0.5, -777},
      {u"9223372036854775807", 9223372036854775807.0, INT64_MAX},
  };
  for (const Case& c : cases) {
    const ReadResult read = readBoth(c.text);
    EXPECT_EQ(read.result, kResultOk);
    EXPECT_DOUBLE_EQ(read.doubleValue, c.asDouble) << std::string(c.text.begin(), c.text.end());
    EXPECT_EQ(read.intValue, c.asInt) << std::string(c.text.begin(), c.text.end());
  }
}

TEST(TextFormatterRead, TextsWithoutANumberFailAndLeaveTheValue) {
  for (const std::u16string text : {u"", u"abc", u"-", u"+-1", u"MB 2", u"inf", u"nan", u"1e999"}) {
    Ref<IStringObject> object = makeString(text);
    ITextFormatter* formatter = nullptr;
    ASSERT_EQ(queryInterfaceOf(object.get(), &formatter), kResultOk);
    double number = 3.5;
    EXPECT_EQ(formatter->readDouble(number), kResultFailed) << std::string(text.begin(), text.end());
    EXPECT_EQ(number, 3.5);
    formatter->release();
  }
}

TEST(TextFormatterRead, IntegersBeyondSixtyFourBitsFail) {
  Ref<IStringObject> object = makeString(u"9223372036854775808");
  ITextFormatter* formatter = nullptr;
  ASSERT_EQ(queryInterfaceOf(object.get(), &formatter), kResultOk);
  int64_t number = 4;
  EXPECT_EQ(formatter->readInt64(number), kResultFailed);
  EXPECT_EQ(number, 4);
  formatter->release();
}

}  // namespace
}  // namespace QEL::Testing
