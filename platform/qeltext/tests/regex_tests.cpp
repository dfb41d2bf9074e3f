// Regular expressions: whole-subject matching, case handling, and that
// expressions from outside never crash or hang a caller.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "qel/regex.h"
#include "stringtestsupport.h"

namespace QEL::Testing {
namespace {

Ref<IRegularExpression> compiled(std::u16string_view expression, int options, tresult expected = kResultOk) {
  Ref<IRegularExpression> regex(QELCreateRegularExpression());
  EXPECT_TRUE(regex);
  EXPECT_EQ(regex->construct(makeString(expression).get(), options), expected)
      << std::string(expression.begin(), expression.end());
  return regex;
}

bool matches(const Ref<IRegularExpression>& regex, std::u16string_view subject) {
  return regex->isFullMatch(makeString(subject).get());
}

struct MatchCase {
  std::u16string_view expression;
  int options;
  std::u16string_view subject;
  bool expected;
};

TEST(RegularExpression, MatchesTheWholeSubjectOnly) {
  const int ignoreCase = IRegularExpression::kIgnoreCase;
  const MatchCase cases[] = {
      {u".*\\.txt", ignoreCase, u"readme.TXT", true},
      {u".*\\.txt", 0, u"readme.TXT", false},
      {u".*\\.txt", 0, u"readme.txt", true},
      {u".*\\.txt", ignoreCase, u"readme.txt.bak", false},  // no match of a part at the start
      {u"port", ignoreCase, u"Import", false},              // nor in the middle
      {u"abc", ignoreCase, u"abcx", false},
      {u"abc", ignoreCase, u"xabc", false},
      {u"a|b", 0, u"ab", false},  // each alternative must cover everything
      {u"a|b", 0, u"b", true},
      {u"", 0, u"", true},
      {u"", 0, u"a", false},
      {u".*", 0, u"", true},
      {u"\u00c4rger.*", ignoreCase, u"\u00e4RGER.wav", true},  // case folding beyond ASCII
      {u"\u00c4rger.*", 0, u"\u00e4rger.wav", false},
      {u"\U0001F3B8.*", 0, u"\U0001F3B8 riff", true},  // a surrogate pair is one character
      {u"...", 0, u"a\U0001F3B8b", true},
      {std::u16string_view(u"a\0b", 3), 0, std::u16string_view(u"a\0b", 3), true},  // zeros are characters
      {std::u16string_view(u"a\0b", 3), 0, u"a", false},
  };
  for (const MatchCase& c : cases) {
    Ref<IRegularExpression> regex = compiled(c.expression, c.options);
    EXPECT_EQ(matches(regex, c.subject), c.expected)
        << std::string(c.expression.begin(), c.expression.end()) << " against "
        << std::string(c.subject.begin(), c.subject.end());
  }
}

TEST(RegularExpression, BadExpressionsLeaveNoExpression) {
  const std::u16string_view bad[] = {
      u"(", u"[a", u"a{2,1}", u"\\", u"*", u"(?<", u"\\C",  // \C can split a surrogate pair
      std::u16string_view(u"a\xD800", 2),                 // a lone surrogate
  };
  for (std::u16string_view expression : bad) {
    Ref<IRegularExpression> regex = compiled(u"x", 0);
    ASSERT_TRUE(matches(regex, u"x"));
    EXPECT_EQ(regex->construct(makeString(expression).get(), 0), kResultFailed)
        << std::string(expression.begin(), expression.end());
    // The earlier expression is gone as well.
    EXPECT_FALSE(matches(regex, u"x"));
    EXPECT_FALSE(matches(regex, u""));
  }
}

TEST(RegularExpression, NullAndOverlongInputGiveNoMatch) {
  Ref<IRegularExpression> fresh(QELCreateRegularExpression());
  EXPECT_FALSE(matches(fresh, u""));  // nothing compiled yet

  Ref<IRegularExpression> regex = compiled(u".*", 0);
  EXPECT_FALSE(regex->isFullMatch(nullptr));
  EXPECT_EQ(regex->construct(nullptr, 0), kResultFailed);
  EXPECT_FALSE(matches(regex, u"a"));

  const std::u16string longest(size_t(IRegularExpression::kMaxExpressionLength), u'a');
  compiled(longest, 0);
  compiled(longest + u"a", 0, kResultFailed);
}

TEST(RegularExpression, HostileExpressionsAreGivenUpNotRunToTheEnd) {
  // Each backtracks exponentially (or as a high power) in the subject's
  // length, and none has a single required character that would let PCRE2
  // refuse the subject up front: without the limits one match would run
  // for ages. The last is what a wildcard of many stars compiles to.
  const std::u16string_view hostile[] = {
      u"(a+)+[bc]",
      u"(a|aa)+[bc]",
      u"(.*)*[bc]",
      u"(*LIMIT_MATCH=4000000000)(a+)+[bc]",  // an expression cannot raise the limit
      u"(*LIMIT_HEAP=4000000000)(a*)*(a*)*[bc]",
      u".*.*.*.*.*.*.*.*.*.*.*.*[bc]",
  };
  const std::u16string subject = std::u16string(40, u'a') + u"!";
  for (std::u16string_view expression : hostile) {
    Ref<IRegularExpression> regex = compiled(expression, IRegularExpression::kIgnoreCase);
    EXPECT_FALSE(matches(regex, subject)) << std::string(expression.begin(), expression.end());
    EXPECT_TRUE(matches(regex, u"aab"));  // still usable afterwards
  }
}

TEST(RegularExpression, LoneSurrogatesInNamesReadAsReplacementCharacters) {
  Ref<IRegularExpression> regex = compiled(u"a.*\\.txt", 0);
  EXPECT_TRUE(matches(regex, std::u16string_view(u"a\xDC00.txt", 6)));
  EXPECT_TRUE(matches(regex, std::u16string_view(u"a\xD800\xD800.txt", 7)));
  // The bad unit is one character, not the end of the name.
  EXPECT_FALSE(matches(regex, std::u16string_view(u"a\xDC00.txt.exe", 10)));
  Ref<IRegularExpression> prefix = compiled(u"a", 0);
  EXPECT_FALSE(matches(prefix, std::u16string_view(u"a\xDC00", 2)));
  Ref<IRegularExpression> replacement = compiled(u"a\uFFFD", 0);
  EXPECT_TRUE(matches(replacement, std::u16string_view(u"a\xDC00", 2)));
}

}  // namespace
}  // namespace QEL::Testing
