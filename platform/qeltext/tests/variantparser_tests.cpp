// Reading values from text: which texts become integers, doubles or stay
// text, and who holds the string afterwards.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "qel/textvalues.h"
#include "stringtestsupport.h"

namespace QEL::Testing {
namespace {

// The pair leaves the count as it was and returns it, since release answers with the count that
// remains. The object must not be null.
uint32_t countOf(IUnknown* object) {
  object->retain();
  return object->release();
}

// Gives back the reference a parsed variant holds. Numbers and strings without the shared flag own
// nothing, so they are left alone.
void releaseHeld(VariantRecord& record) {
  if ((record.type & VariantRecord::kShared) != 0 && record.valueType() == VariantRecord::kString) {
    record.string->release();
  }
}

struct IntegerCase {
  std::u16string text;
  int64_t value;
};

TEST(VariantParser, WholeDecimalIntegersBecomeIntegers) {
  // A leading plus is accepted, and leading zeros don't mean octal: 007 is 7. The last two rows
  // are the exact ends of the 64-bit range.
  const IntegerCase cases[] = {
      {u"0", 0},
      {u"42", 42},
      {u"-17", -17},
      {u"+5", 5},
      {u"-0", 0},
      {u"007", 7},
      {u"9223372036854775807", std::numeric_limits<int64_t>::max()},
      {u"-9223372036854775808", std::numeric_limits<int64_t>::min()},
  };
  for (const auto& c : cases) {
    auto text = makeString(c.text);
    VariantRecord out;
    ASSERT_EQ(QELParseVariantString(&out, text.get()), kResultOk);
    EXPECT_EQ(out.type, VariantRecord::kInt) << std::string(c.text.begin(), c.text.end());
    EXPECT_EQ(out.intValue, c.value) << std::string(c.text.begin(), c.text.end());
  }
}

struct FloatCase {
  std::u16string text;
  double value;
};

TEST(VariantParser, OtherWholeDecimalNumbersBecomeDoubles) {
  // A point or an exponent makes a double even when the value is whole. 9223372036854775808 is one
  // past the largest integer, so it turns into a double instead of wrapping or failing.
  const FloatCase cases[] = {
      {u"3.5", 3.5},
      {u"-0.25", -0.25},
      {u"+2.5", 2.5},
      {u".5", 0.5},
      {u"5.", 5.0},
      {u"1e3", 1000.0},  // an exponent makes a double even without a point
      {u"1E-2", 0.01},
      {u"2.5e+3", 2500.0},
      {u"-1.5E2", -150.0},
      // Beyond 64 bits an integer is still a number.
      {u"9223372036854775808", 9223372036854775808.0},
      {u"-9223372036854775809", -9223372036854775809.0},
      {u"99999999999999999999", 1e20},
  };
  for (const auto& c : cases) {
    auto text = makeString(c.text);
    VariantRecord out;
    ASSERT_EQ(QELParseVariantString(&out, text.get()), kResultOk);
    EXPECT_EQ(out.type, VariantRecord::kFloat) << std::string(c.text.begin(), c.text.end());
    EXPECT_DOUBLE_EQ(out.floatValue, c.value) << std::string(c.text.begin(), c.text.end());
  }
}

TEST(VariantParser, EverythingElseStaysTheSameStringObject) {
  // A number must fill the whole text, so blanks, a second sign or an unfinished exponent leave it
  // a string. 1e999 would overflow and 1e-400 would underflow to zero; both stay text rather than
  // change value. The last row passes its length because the constructor would otherwise stop at
  // the NUL.
  const std::u16string cases[] = {
      u"",      u" 1",  u"1 ",    u"\t1",  u"abc", u"12abc", u"1e",   u"1e+",  u"e5",
      u".",     u"-",   u"+",     u"--1",  u"+-1", u"1.2.3", u"1,5",  u"0x10", u"inf",
      u"-inf",  u"nan", u"1e999", u"-1e999", u"1e-400",
      u"\uFF11",  // a full-width digit is not a decimal digit here
      std::u16string(u"1\u0000", 2),
  };
  for (const auto& c : cases) {
    auto text = makeString(c);
    const uint32_t before = countOf(text.get());
    VariantRecord out;
    ASSERT_EQ(QELParseVariantString(&out, text.get()), kResultOk);
    EXPECT_EQ(out.type, VariantRecord::kString | VariantRecord::kShared) << std::string(c.begin(), c.end());
    // The pointers are compared, not the contents: the variant must refer to the caller's own
    // object and not to a copy.
    EXPECT_EQ(out.string, text.get());
    EXPECT_EQ(countOf(text.get()), before + 1) << "the variant holds a reference of its own";
    releaseHeld(out);
  }
}

TEST(VariantParser, NullTextReadsAsTheEmptyStringAndNullOutFails) {
  VariantRecord out;
  ASSERT_EQ(QELParseVariantString(&out, nullptr), kResultOk);
  // Only the value type is checked, so the empty string may come with or without the shared flag;
  // releaseHeld copes with both.
  EXPECT_EQ(out.valueType(), VariantRecord::kString);
  ASSERT_NE(out.string, nullptr);
  EXPECT_TRUE(out.string->isEmpty());
  releaseHeld(out);

  auto text = makeString(u"12");
  EXPECT_EQ(QELParseVariantString(nullptr, text.get()), kResultFailed);
}

TEST(VariantParser, ANumberKeepsNoReferenceToTheText) {
  auto text = makeString(u"12.5");
  const uint32_t before = countOf(text.get());
  VariantRecord out;
  ASSERT_EQ(QELParseVariantString(&out, text.get()), kResultOk);
  EXPECT_EQ(out.type, VariantRecord::kFloat);
  // The count is unchanged, so the text may be released as soon as its number has been read.
  EXPECT_EQ(countOf(text.get()), before);
}

}  // namespace
}  // namespace QEL::Testing
