/*
 * Checks that String shares its object among copies and moves to another object before a change
 * when somebody else holds the current one. Object pointers compared before and after a change
 * show whether it happened in place. Calling object() affects what follows: it clears the private
 * flag, so the next change looks at the reference count again. Further tests cover ranges, number
 * forms, placeholders, comparison and the cached character pointer, which has to be refreshed
 * whenever the text may have moved.
 */
#include "foundation/text/string.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/text/lineends.h"
#include "foundation/text/variant.h"

namespace QEL {
namespace {

// The text as 8-bit characters, for readable failure messages; the texts of
// these tests are ASCII unless they check an encoding.
std::string narrow(const String& string) {
  std::string result;
  for (const char16_t* c = string.characters(); *c != 0; ++c) {
    // Each UTF-16 unit outside ASCII becomes one question mark, so the result has as many
    // characters as the string has units.
    result += *c < 0x80 ? char(*c) : '?';
  }
  return result;
}

TEST(StringTest, EmptyStringIsTheSharedEmptyObject) {
  String empty;
  EXPECT_TRUE(empty.isEmpty());
  EXPECT_EQ(empty.length(), 0);
  EXPECT_EQ(empty.object(), QELGetEmptyString());
  ASSERT_NE(empty.characters(), nullptr);
  EXPECT_EQ(empty.characters()[0], u'\0');
}

TEST(StringTest, ReadsEightBitTextInTheGivenEncoding) {
  String ascii("Gearbay");
  EXPECT_EQ(narrow(ascii), "Gearbay");
  EXPECT_EQ(ascii.length(), 7);

  String utf8("gr\xC3\xBC\xC3\x9F", kEncodingUtf8);
  EXPECT_EQ(std::u16string(utf8.characters()), u"gr\u00FC\u00DF");

  // The cast selects the text constructor; a bare nullptr would fit the object constructor equally
  // well and not compile.
  String none(static_cast<const char*>(nullptr));
  EXPECT_TRUE(none.isEmpty());
}

TEST(StringTest, CopiesShareTheObjectUntilOneChanges) {
  String original("abc");
  String copy(original);
  EXPECT_EQ(copy.object(), original.object());

  // Both strings hold the object, so the retain in makeWritable returns 3 instead of 2 and the
  // append goes to a clone.
  copy.append(String("def"));
  EXPECT_EQ(narrow(copy), "abcdef");
  EXPECT_EQ(narrow(original), "abc");
  EXPECT_NE(copy.object(), original.object());

  String assigned;
  assigned = original;
  original.appendIntValue(7);
  EXPECT_EQ(narrow(assigned), "abc");
  EXPECT_EQ(narrow(original), "abc7");
}

TEST(StringTest, SoleOwnerChangesInPlace) {
  String text("abc");
  // This call clears the private flag. The next append therefore retains the object, sees a count
  // of 2, keeps it and sets the flag again, so the append after that skips the count.
  IStringObject* before = text.object();
  text.appendIntValue(1);
  text.append(String("x"));
  EXPECT_EQ(text.object(), before);
  EXPECT_EQ(narrow(text), "abc1x");
}

TEST(StringTest, ConstantStringIsClonedBeforeAChange) {
  String constant = String::constant("fixed");
  // Asking twice for the same constant text yields the same object, so the pointers can be
  // compared.
  EXPECT_EQ(constant.object(), QELGetConstantString("fixed"));
  constant.appendIntValue(2);
  EXPECT_EQ(narrow(constant), "fixed2");
  EXPECT_EQ(narrow(String(QELGetConstantString("fixed"))), "fixed");
}

TEST(StringTest, AssigningTextNeverChangesTheSharedEmptyString) {
  String text;
  // The shared empty object never reports a count of 2, so assign creates a new object for the
  // text.
  text.assign("abc");
  EXPECT_EQ(narrow(text), "abc");
  EXPECT_TRUE(String().isEmpty());
  EXPECT_TRUE(QELGetEmptyString()->isEmpty());
}

TEST(StringTest, AppendOntoEmptySharesTheOtherObject) {
  String empty;
  String other("xyz");
  empty.append(other);
  // Appending to an empty string is done as an assignment, which shares the object and copies no
  // characters.
  EXPECT_EQ(empty.object(), other.object());
  EXPECT_EQ(narrow(empty), "xyz");
}

TEST(StringTest, AppendToItselfDoublesTheText) {
  String text("ab");
  // append first takes a copy of its argument, which makes the object shared; the change then goes
  // to a clone while the copy still reads "ab".
  text.append(text);
  EXPECT_EQ(narrow(text), "abab");
}

TEST(StringTest, AppendCharacters) {
  String text("ab");
  IStringObject* before = text.object();
  text.append(u"cdef", 2);
  EXPECT_EQ(narrow(text), "abcd");
  EXPECT_EQ(text.object(), before);
  // A zero count and a null pointer both return before makeWritable, so neither can cause a clone.
  text.append(u"zz", 0);
  text.append(nullptr, 3);
  EXPECT_EQ(narrow(text), "abcd");

  String shared = String::constant("q");
  shared.append(u"r", 0);
  EXPECT_EQ(shared.object(), QELGetConstantString("q")) << "an empty append must not clone";
}

TEST(StringTest, CachedCharactersFollowEveryChange) {
  String text("a");
  for (int i = 0; i < 200; ++i) {
    text.append(u"0123456789", 10);
  }
  // One character plus 200 times 10 is 2001. Measuring through characters() as well shows that the
  // cached pointer followed the buffer as it grew.
  EXPECT_EQ(text.length(), 2001);
  EXPECT_EQ(std::u16string(text.characters()).size(), 2001u);
  text.clear();
  EXPECT_EQ(text.characters()[0], u'\0');
}

// A string that made its object changes it without asking who holds it,
// until it hands the object out or is copied.
TEST(StringTest, ObjectHandedOutAndKeptIsClonedBeforeTheNextChange) {
  String text("ab");
  text.append(u"c", 1);
  IStringObject* kept = text.object();
  // This second reference is what forces the clone: the next append sees a count of 3 after its
  // own retain.
  kept->retain();
  text.append(u"d", 1);
  EXPECT_NE(text.object(), kept);
  EXPECT_EQ(std::u16string(kept->characters()), u"abc");
  EXPECT_EQ(narrow(text), "abcd");
  kept->release();

  String copy(text);
  // The object is shared with copy, so assign makes a new one straight from the text and copy
  // keeps the old.
  text.assign("new");
  EXPECT_EQ(narrow(copy), "abcd");
  EXPECT_EQ(narrow(text), "new");
  // Reading the object clears the private flag, so the next assign has to find out from the count
  // that it is the sole holder.
  IStringObject* own = text.object();
  text.assign("again", kEncodingUtf8);
  EXPECT_EQ(text.object(), own) << "the sole holder assigns in place";
  EXPECT_EQ(narrow(text), "again");
}

TEST(StringTest, Substring) {
  const String text("hello world");
  struct Case {
    int start, count;
    const char* expected;
  } cases[] = {{0, 5, "hello"}, {6, 5, "world"}, {4, 1, "o"}, {20, 3, ""}};
  for (const Case& c : cases) {
    String out("old");
    text.substring(out, c.start, c.count);
    EXPECT_EQ(narrow(out), c.expected) << c.start << "," << c.count;
  }

  String self("abcdef");
  // The new piece is made from the old object before the result is assigned over it, so using the
  // string as its own target works.
  self.substring(self, 1, 3);
  EXPECT_EQ(narrow(self), "bcd");
}

TEST(StringTest, NumbersAndPlaceholders) {
  String text("n=");
  text.appendIntValue(-42);
  EXPECT_EQ(narrow(text), "n=-42");

  String hex;
  hex.appendFormattedInt(0x2AF);
  EXPECT_EQ(narrow(hex), "2AF");

  String real;
  real.appendFloatValue(2.5, -1);
  // With -1 for the decimals, no zeros are padded on.
  EXPECT_EQ(narrow(real), "2.5");

  Variant step;
  step.setInt(3);
  String line("> ");
  line.appendVariant(String("Step %(1) of 5"), step);
  EXPECT_EQ(narrow(line), "> Step 3 of 5");
}

TEST(StringTest, EqualityAndOrder) {
  EXPECT_TRUE(String("abc") == String("abc"));
  EXPECT_FALSE(String("abc") == String("abd"));
  // Equality goes by the text, however each string came by its object.
  EXPECT_TRUE(String() == String(""));
  EXPECT_EQ(String("abc").compare(String("abd")), -1);
  EXPECT_EQ(String("abd").compare(String("abc")), 1);
  EXPECT_EQ(String("abc").compare(String("abc")), 0);
}

TEST(StringTest, LineEndIsCarriageReturnLineFeed) {
  const String& lineEnd = lineEndStrings();
  EXPECT_EQ(std::u16string(lineEnd.characters()), u"\r\n");
  // The same address twice shows that the function returns one lasting string, not a new one for
  // each call.
  EXPECT_EQ(&lineEndStrings(), &lineEnd);
}

}  // namespace
}  // namespace QEL
