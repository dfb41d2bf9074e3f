/*
 * Checks a text value that borrows the literal it is made from, owns a buffer once it is copied or
 * changed, and shares that buffer among copies until one of them changes. Comparing str() pointers
 * tells sharing from copying, and comparing contents shows that a change stays with the value that
 * made it. The remaining tests fix the ranges and limits of conversion, substring, bracket
 * extraction and formatted append. Several out parameters start with old text to prove that they
 * are overwritten even when the result is empty.
 */
#include "foundation/text/mutablecstring.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/text/string.h"

namespace QEL {
namespace {

TEST(MutableCStringTest, EmptyValueReadsAsEmptyText) {
  MutableCString empty;
  ASSERT_NE(empty.str(), nullptr);
  EXPECT_STREQ(empty.str(), "");
  EXPECT_TRUE(empty.isEmpty());
  EXPECT_EQ(empty.length(), 0);
  EXPECT_TRUE(empty == "");
  // A null pointer compares equal to an empty text.
  EXPECT_TRUE(empty == nullptr);
  EXPECT_TRUE(MutableCString(nullptr).isEmpty());
}

TEST(MutableCStringTest, LiteralIsBorrowedButCopiesOwnTheirText) {
  static const char kLiteral[] = "identifier";
  MutableCString borrowed(kLiteral);
  // Compares addresses, not characters: the value points at the literal itself.
  EXPECT_EQ(borrowed.str(), kLiteral);

  MutableCString copy(borrowed);
  EXPECT_NE(copy.str(), kLiteral);
  EXPECT_STREQ(copy.str(), kLiteral);

  MutableCString assigned;
  assigned = borrowed;
  EXPECT_NE(assigned.str(), kLiteral);
  EXPECT_TRUE(assigned == "identifier");
  // A proper prefix must not count as equal, so the comparison has to reach the end of both texts.
  EXPECT_FALSE(assigned == "identifie");
}

TEST(MutableCStringTest, ChangingABorrowedTextLeavesTheOriginalAlone) {
  static const char kLiteral[] = "key";
  MutableCString text(kLiteral);
  text.append(".sub");
  EXPECT_STREQ(text.str(), "key.sub");
  EXPECT_STREQ(kLiteral, "key");
}

TEST(MutableCStringTest, CopiesShareABufferUntilOneChanges) {
  MutableCString original;
  // The append gives the value a buffer of its own; a borrowed literal would be copied instead of
  // shared.
  original.append("abc");
  MutableCString copy(original);
  EXPECT_EQ(copy.str(), original.str());

  copy.append("x");
  EXPECT_STREQ(copy.str(), "abcx");
  EXPECT_STREQ(original.str(), "abc");

  MutableCString assigned;
  assigned = original;
  // Here the source of the assignment changes, so the separation is shown in both directions.
  original.appendFormat("%d", 5);
  EXPECT_STREQ(assigned.str(), "abc");
  EXPECT_STREQ(original.str(), "abc5");
}

TEST(MutableCStringTest, SelfAssignmentKeepsTheText) {
  MutableCString text;
  text.append("abc");
  MutableCString& alias = text;
  text = alias;
  EXPECT_STREQ(text.str(), "abc");
}

TEST(MutableCStringTest, AppendOwnTextDoublesIt) {
  MutableCString text;
  text.append("abc");
  // The source pointer lies inside the buffer that is about to grow, so append must not read it
  // after the buffer has moved.
  text.append(text.str());
  EXPECT_STREQ(text.str(), "abcabc");
  // The text is "abcabc"; from offset 3, two characters are "ab", which gives "abcabcab".
  text.append(text.str() + 3, 2);
  EXPECT_STREQ(text.str(), "abcabcab");
}

TEST(MutableCStringTest, ConvertsStringsInTheirEncoding) {
  EXPECT_STREQ(MutableCString::fromString(String("plain")).str(), "plain");
  EXPECT_TRUE(MutableCString::fromString(String()).isEmpty());

  String unicode;
  unicode.assign(u"gr\u00FC\u00DF\u20AC");
  // Five UTF-16 units become nine bytes: one each for g and r, two each for the next two letters
  // and three for the euro sign.
  EXPECT_STREQ(MutableCString::fromString(unicode, kEncodingUtf8).str(), "gr\xC3\xBC\xC3\x9F\xE2\x82\xAC");

  MutableCString path("folder/");
  path.appendString(String("file.txt"));
  EXPECT_STREQ(path.str(), "folder/file.txt");
  path.appendString(String());
  EXPECT_STREQ(path.str(), "folder/file.txt");
}

TEST(MutableCStringTest, AssignAsciiReplacesTheText) {
  MutableCString text("old text");
  text.assignAscii(String("new"));
  EXPECT_STREQ(text.str(), "new");
  text.assignAscii(String());
  EXPECT_TRUE(text.isEmpty());
}

TEST(MutableCStringTest, Substring) {
  const MutableCString text("hello");
  // A negative count reads to the end, as {4, -5} gives "o", and a count that is too large is cut
  // there. A start below 0, or at or past the length of 5, gives an empty text.
  struct Case {
    int start, count;
    const char* expected;
  } cases[] = {
      {0, -1, "hello"}, {1, 3, "ell"}, {2, 100, "llo"}, {4, -5, "o"},
      {0, 0, ""},       {5, 1, ""},    {-1, 2, ""},     {99, -1, ""},
  };
  for (const Case& c : cases) {
    MutableCString out("previous");
    text.substring(out, c.start, c.count);
    EXPECT_STREQ(out.str(), c.expected) << "start " << c.start << " count " << c.count;
  }

  MutableCString self;
  self.append("abcdef");
  // Source and target are the same object, so the source must be read before it is overwritten.
  self.substring(self, 2, 2);
  EXPECT_STREQ(self.str(), "cd");
}

TEST(MutableCStringTest, ExtractBracketValue) {
  // The prefix has to stand at the very start, and the value ends at the first closing bracket
  // after it, so "children[a]b]" gives "a". When nothing is found, the out value is emptied.
  struct Case {
    const char* text;
    const char* prefix;
    bool found;
    const char* value;
  } cases[] = {
      {"children[abc]", "children[", true, "abc"},
      {"children[]", "children[", true, ""},
      {"paramValue[gain]", "paramValue[", true, "gain"},
      {"children[a]b]", "children[", true, "a"},
      {"xchildren[abc]", "children[", false, ""},
      {"children[abc", "children[", false, ""},
      {"hasParam[abc]", "children[", false, ""},
      {"child", "children[", false, ""},
      {"]abc", "", false, ""},
      // A bracket inside the prefix is not the end of the value.
      {"a]b[x]", "a]b[", true, "x"},
      {"a]b[x", "a]b[", false, ""},
  };
  for (const Case& c : cases) {
    MutableCString out("previous");
    EXPECT_EQ(MutableCString(c.text).extractBracketValue(out, c.prefix), c.found) << c.text;
    EXPECT_STREQ(out.str(), c.value) << c.text;
  }
}

TEST(MutableCStringTest, AppendFormat) {
  MutableCString text("id");
  text.appendFormat("-%d-%s-%04X", 7, "x", 0xBEEFu);
  EXPECT_STREQ(text.str(), "id-7-x-BEEF");
  text.appendFormat("%s", "");
  EXPECT_STREQ(text.str(), "id-7-x-BEEF");
}

TEST(MutableCStringTest, AppendFormatKeepsAtMost4094Characters) {
  const std::string longText(5000, 'x');
  MutableCString text;
  text.appendFormat("%s", longText.c_str());
  EXPECT_EQ(text.length(), 4094);

  MutableCString prefixed("ab");
  prefixed.appendFormat("%s", longText.c_str());
  // The limit applies to the piece formatted by one call, not to the whole text, so two characters
  // plus 4094 gives 4096.
  EXPECT_EQ(prefixed.length(), 2 + 4094);

  MutableCString exact;
  exact.appendFormat("%s", longText.substr(0, 4094).c_str());
  // A piece of exactly 4094 characters is kept whole.
  EXPECT_EQ(exact.length(), 4094);
}

TEST(MutableCStringTest, ResizeRejectsNegativeLengths) {
  MutableCString text("abc");
  EXPECT_FALSE(text.resize(-1));
  EXPECT_STREQ(text.str(), "abc");
  // Asking for room for ten characters leaves the text and its terminator as they were.
  EXPECT_TRUE(text.resize(10));
  EXPECT_STREQ(text.str(), "abc");
}

}  // namespace
}  // namespace QEL
