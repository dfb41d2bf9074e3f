// The text formatter of string objects: numbers and placeholder texts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "stringtestsupport.h"

namespace QEL::Testing {
namespace {

// A string object that starts with "<" so each case also shows that the
// formatter appends rather than replaces.
class TextFormatterTest : public testing::Test {
 protected:
  // The query hands out a second reference to the object in text_, so what the formatter appends
  // can be read through text_.
  void SetUp() override {
    ASSERT_EQ(queryInterfaceOf(text_.get(), &formatter_), kResultOk);
  }
  // This runs even when the ASSERT in SetUp stopped the test, so formatter_ may still be null
  // here.
  void TearDown() override {
    if (formatter_ != nullptr) {
      formatter_->release();
    }
  }
  // Returns what was appended since the last call and sets the text back to "<", so one object
  // serves a whole table of cases. Had the formatter replaced the text with "42", dropping the
  // first character would give "2" and the case would fail.
  std::u16string result() {
    std::u16string all = textOf(text_.get());
    text_->assignChars(u"<", 1);
    return all.substr(1);
  }

  Ref<IStringObject> text_ = makeString(u"<");
  // Owns the reference that queryInterfaceOf gave out; TearDown releases it.
  ITextFormatter* formatter_ = nullptr;
};

TEST_F(TextFormatterTest, AppendsDecimalIntegers) {
  struct Case {
    int64_t value;
    int width;
    std::u16string text;
  };
  // The width is a minimum that counts the minus sign: -42 at width 5 gives "-0042", five
  // characters in all. Longer numbers are not cut, and -1 or 0 adds no padding. The smallest
  // int64_t is listed because its magnitude does not fit in an int64_t.
  const std::vector<Case> cases = {
      {0, -1, u"0"},
      {42, -1, u"42"},
      {-42, -1, u"-42"},
      {42, 5, u"00042"},
      {-42, 5, u"-0042"},
      {12345, 3, u"12345"},
      {7, 0, u"7"},
      {std::numeric_limits<int64_t>::max(), -1, u"9223372036854775807"},
      {std::numeric_limits<int64_t>::min(), -1, u"-9223372036854775808"},
  };
  for (const auto& c : cases) {
    formatter_->appendInt(c.value, c.width);
    EXPECT_EQ(result(), c.text) << c.value << " width " << c.width;
  }
}

TEST_F(TextFormatterTest, AppendsUpperCaseHexadecimal) {
  struct Case {
    int64_t value;
    int width;
    std::u16string text;
  };
  // Negative values print as their 64-bit two's complement pattern, so -2 gives sixteen digits
  // even at width 4.
  const std::vector<Case> cases = {
      {0, -1, u"0"},
      {255, -1, u"FF"},
      {0xABCDEF, -1, u"ABCDEF"},
      {255, 4, u"00FF"},
      {0xABC, 2, u"ABC"},
      {-1, -1, u"FFFFFFFFFFFFFFFF"},
      {-2, 4, u"FFFFFFFFFFFFFFFE"},
      {std::numeric_limits<int64_t>::min(), -1, u"8000000000000000"},
  };
  for (const auto& c : cases) {
    formatter_->appendHex(c.value, c.width);
    EXPECT_EQ(result(), c.text) << c.value << " width " << c.width;
  }
}

TEST_F(TextFormatterTest, AppendsDoubles) {
  struct Case {
    double value;
    int decimals;
    std::u16string text;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // With -1 decimals the text is as short as the value allows, so 0.1 stays "0.1"; from 0 upwards
  // the number of decimals is fixed. Fixed notation must also hold 1e22, which takes 23 digits.
  // Not-a-number prints without a sign, infinity keeps its own.
  const std::vector<Case> cases = {
      {3.0, -1, u"3"},
      {0.1, -1, u"0.1"},
      {-2.5, -1, u"-2.5"},
      {1.0 / 3.0, -1, u"0.3333333333333333"},
      {1e21, -1, u"1e+21"},
      {3.14159, 2, u"3.14"},
      {1.0, 3, u"1.000"},
      {-0.5, 1, u"-0.5"},
      {2.75, 0, u"3"},
      {1e22, 0, u"1" + std::u16string(22, u'0')},
      {std::nan(""), -1, u"nan"},
      {-std::nan(""), 2, u"nan"},
      {inf, -1, u"inf"},
      {-inf, 3, u"-inf"},
  };
  for (const auto& c : cases) {
    formatter_->appendDouble(c.value, c.decimals);
    EXPECT_EQ(result(), c.text) << c.value << " decimals " << c.decimals;
  }
}

VariantRecord intArg(int64_t value) {
  VariantRecord v;
  v.type = VariantRecord::kInt;
  v.intValue = value;
  return v;
}

VariantRecord floatArg(double value) {
  VariantRecord v;
  v.type = VariantRecord::kFloat;
  v.floatValue = value;
  return v;
}

// Takes no reference by a call of its own, so callers keep the object alive while the record is in
// use. A null value is allowed and formats as empty text.
VariantRecord stringArg(IStringObject* value) {
  VariantRecord v;
  v.type = VariantRecord::kString;
  v.string = value;
  return v;
}

// The type tag decides the text: the same string object that prints its characters through
// stringArg prints "[OBJECT]" through this one.
VariantRecord objectArg(IUnknown* value) {
  VariantRecord v;
  v.type = VariantRecord::kObject;
  v.object = value;
  return v;
}

TEST_F(TextFormatterTest, ReplacesPlaceholdersByTheArgumentsText) {
  auto word = makeString(u"w\u00f6rd");
  const std::vector<VariantRecord> args = {
      intArg(7),          floatArg(2.5),    stringArg(word.get()), objectArg(word.get()),
      VariantRecord(),    stringArg(nullptr), intArg(-3),           floatArg(0.1),
      intArg(9),          intArg(10),
  };
  struct Case {
    std::u16string format;
    std::u16string text;
  };
  // Placeholder numbers start at 1, so "%(10)" is the last of the ten arguments, while "%(0)" and
  // "%(11)" stay as written. The number with twenty nines exceeds 64 bits and must not wrap round
  // to a valid index. A percent sign does not escape another one, and in "%(%(2))" the outer
  // opening is plain text around a replaced inner placeholder.
  const std::vector<Case> cases = {
      {u"%(1)", u"7"},
      {u"x=%(1), y=%(2)!", u"x=7, y=2.5!"},
      {u"%(3)%(3)", u"w\u00f6rdw\u00f6rd"},
      {u"%(4)", u"[OBJECT]"},
      {u"[%(5)][%(6)]", u"[][]"},
      {u"%(7) %(8) %(9)", u"-3 0.1 9"},
      {u"%(10)", u"10"},
      {u"%(1)0", u"70"},
      {u"%(11) %(0) %(1)", u"%(11) %(0) 7"},
      {u"%(99999999999999999999)", u"%(99999999999999999999)"},
      {u"100% sure %", u"100% sure %"},
      {u"%%(1)", u"%7"},
      {u"%(1 %() %(x) %(", u"%(1 %() %(x) %("},
      {u"%(%(2))", u"%(2.5)"},
      {u"", u""},
  };
  for (const auto& c : cases) {
    auto format = makeString(c.format);
    formatter_->appendFormatted(format.get(), args.data(), int(args.size()));
    EXPECT_EQ(result(), c.text) << testing::PrintToString(c.format);
  }
}

TEST_F(TextFormatterTest, PlaceholdersBeyondTheCountAreKept) {
  const VariantRecord args[] = {intArg(1), intArg(2)};
  auto format = makeString(u"%(1)-%(2)");
  formatter_->appendFormatted(format.get(), args, 1);
  EXPECT_EQ(result(), u"1-%(2)");
  // A null argument array counts as no arguments, whatever the count says.
  formatter_->appendFormatted(format.get(), nullptr, 2);
  EXPECT_EQ(result(), u"%(1)-%(2)");
  formatter_->appendFormatted(format.get(), args, -1);
  EXPECT_EQ(result(), u"%(1)-%(2)");
  // A null format appends nothing, which leaves just the "<" that result() strips.
  formatter_->appendFormatted(nullptr, args, 2);
  EXPECT_EQ(result(), u"");
}

// The framework formats a string into itself ("append the format with the
// argument") where format or argument may be the target object.
TEST_F(TextFormatterTest, FormatAndArgumentMayBeTheTargetItself) {
  text_->assignChars(u"a%(1)", -1);
  const VariantRecord args[] = {stringArg(text_.get())};
  formatter_->appendFormatted(text_.get(), args, 1);
  // Read with textOf because result() would drop the first character. The target "a%(1)" is
  // followed by the format's "a" and then the argument "a%(1)". Both are taken as they were before
  // the append, and the "%(1)" inside the inserted argument is not replaced again.
  EXPECT_EQ(textOf(text_.get()), u"a%(1)aa%(1)");
}

}  // namespace
}  // namespace QEL::Testing
