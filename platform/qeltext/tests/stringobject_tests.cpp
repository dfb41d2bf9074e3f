// The string object: reference counting, copy-on-write contract, comparison,
// substring, split and the changing operations.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "stringtestsupport.h"

namespace QEL::Testing {
namespace {

// What a copy-on-write holder does before changing its string.
void makeWritable(IStringObject*& object) {
  // The count can only be read from what retain returns: a sole holder sees 2, its own reference
  // plus this one, while a second holder makes it 3. The release restores the count before the
  // decision.
  uint32_t count = object->retain();
  object->release();
  if (count != 2) {
    IStringObject* copy = object->clone();
    // The clone is taken first, because this release may give up the last reference to the source.
    // The caller's pointer then moves to the copy, so it still owns exactly one reference.
    object->release();
    object = copy;
  }
}

TEST(StringObjectCounting, NewObjectsStartWithOneReference) {
  // A raw pointer is used instead of Ref so that the test can watch the count fall to 0 itself.
  IStringObject* object = QELGetEmptyString()->clone();
  EXPECT_EQ(object->retain(), 2u);
  EXPECT_EQ(object->release(), 1u);
  EXPECT_EQ(object->release(), 0u);
}

TEST(StringObjectCounting, SoleHolderChangesInPlaceSharedHolderClones) {
  IStringObject* mine = QELGetEmptyString()->clone();
  mine->assignChars(u"text", -1);
  IStringObject* before = mine;
  makeWritable(mine);
  EXPECT_EQ(mine, before) << "a sole holder must not copy";

  IStringObject* other = mine;
  // With two holders makeWritable sees 3 and clones. It also gives back the reference that mine
  // had on the old object, which is why both releases at the end return 0.
  other->retain();
  makeWritable(mine);
  ASSERT_NE(mine, other) << "a shared object must be cloned";
  mine->appendChars(u"!", 1);
  EXPECT_EQ(textOf(mine), u"text!");
  EXPECT_EQ(textOf(other), u"text");
  EXPECT_EQ(other->release(), 0u);
  EXPECT_EQ(mine->release(), 0u);
}

TEST(StringObjectCounting, WritableConstantBecomesAPrivateCopy) {
  IStringObject* held = QELGetConstantString("shared text");
  // makeWritable releases the reference it replaces, so the holder must own one of its own first.
  held->retain();
  makeWritable(held);
  ASSERT_NE(held, QELGetConstantString("shared text"));
  held->appendChars(u"?", 1);
  // Looking the constant up again shows that the append reached only the private copy; a change in
  // place would alter the text for everyone who asks for this constant.
  EXPECT_EQ(textOf(QELGetConstantString("shared text")), u"shared text");
  EXPECT_EQ(held->release(), 0u);
}

TEST(StringObjectInterfaces, AnswersUnknownAndFormatterAsTheSameObject) {
  auto object = makeString(u"n=");
  void* unknown = nullptr;
  ASSERT_EQ(object->queryInterface(kIUnknownUID, &unknown), kResultOk);
  EXPECT_EQ(unknown, static_cast<IUnknown*>(object.get()));
  EXPECT_EQ(object->release(), 1u);  // the reference queryInterface added

  ITextFormatter* formatter = nullptr;
  ASSERT_EQ(queryInterfaceOf(object.get(), &formatter), kResultOk);
  formatter->appendInt(5, -1);
  EXPECT_EQ(textOf(object.get()), u"n=5");
  // The formatter shares its count with the string object: releasing through it drops the
  // reference the query added and leaves the 1 held by object.
  EXPECT_EQ(formatter->release(), 1u);

  void* none = &none;
  EXPECT_EQ(object->queryInterface(makeUID(1, 2, 3, 4, 5), &none), kNoInterface);
  EXPECT_EQ(none, nullptr);
  // A null destination must be answered with an error, not written through.
  EXPECT_NE(object->queryInterface(kIUnknownUID, nullptr), kResultOk);
}

struct Comparison {
  std::u16string left;
  std::optional<std::u16string> right;  // nullopt: a null object
  int order;
};

// Order follows 16-bit units, not code points: U+1F600 starts with the unit D83D, which is below
// FFFF, so U+FFFF sorts after it. A null object compares like an empty text, hence 0 against ""
// and 1 against "x".
TEST(StringObjectCompare, OrdersByCodeUnit) {
  const std::vector<Comparison> cases = {
      {u"a", u"b", -1},       {u"b", u"a", 1},          {u"abc", u"abc", 0},
      {u"ab", u"abc", -1},    {u"abc", u"ab", 1},       {u"", u"", 0},
      {u"B", u"a", -1},       {u"\uFFFF", u"\U0001F600", 1},
      {u"", std::nullopt, 0}, {u"x", std::nullopt, 1},
  };
  for (const auto& c : cases) {
    auto left = makeString(c.left);
    // The optional Ref keeps the right-hand object alive through both calls, and stays empty for
    // the null case.
    std::optional<Ref<IStringObject>> right;
    if (c.right) {
      right.emplace(makeString(*c.right));
    }
    const IStringObject* other = right ? right->get() : nullptr;
    EXPECT_EQ(left->compare(other, 0), c.order) << testing::PrintToString(c.left);
    EXPECT_EQ(left->equals(other), c.order == 0) << testing::PrintToString(c.left);
  }
}

// A count of -1 means the rest of the text, and too large a count is cut: start 3 with count 100
// gives "lo". Start 5, the length of "hello", is still valid and gives an empty object, while 6
// and -1 give null.
TEST(StringObjectSubstring, ClipsTheCountAndRejectsAStartOutside) {
  struct Case {
    int start;
    int count;
    std::optional<std::u16string> result;
  };
  const std::vector<Case> cases = {
      {0, -1, u"hello"}, {1, 3, u"ell"}, {3, 100, u"lo"}, {2, 0, u""},
      {5, -1, u""},      {5, 3, u""},    {6, 1, std::nullopt}, {-1, 2, std::nullopt},
  };
  auto source = makeString(u"hello");
  for (const auto& c : cases) {
    Ref<IStringObject> piece(source->substring(c.start, c.count));
    SCOPED_TRACE(testing::Message() << "start " << c.start << " count " << c.count);
    if (!c.result) {
      EXPECT_FALSE(piece);
      continue;
    }
    ASSERT_TRUE(piece);
    EXPECT_EQ(textOf(piece.get()), *c.result);
    EXPECT_EQ(piece->retain(), 2u) << "a substring is a new object with one reference";
    piece->release();
  }
  EXPECT_EQ(textOf(source.get()), u"hello");
}

std::vector<std::u16string> tokens(std::u16string_view text, std::u16string_view separator) {
  auto source = makeString(text);
  auto sep = makeString(separator);
  Ref<IStringTokenizer> tokenizer(source->split(sep.get(), 0));
  std::vector<std::u16string> result;
  while (!tokenizer->done()) {
    Ref<IStringObject> token(tokenizer->nextToken());
    // Without the break, a tokenizer that returns null but never reports done would loop forever.
    if (!token) {
      ADD_FAILURE() << "no token although not done";
      break;
    }
    result.push_back(textOf(token.get()));
  }
  // Running past the end must be harmless: each call of this helper also checks that a further
  // nextToken gives null and that done stays true.
  EXPECT_EQ(tokenizer->nextToken(), nullptr);
  EXPECT_TRUE(tokenizer->done());
  return result;
}

// Empty pieces count, so one separator always yields two pieces: "/" alone gives two empty texts.
// Empty text is the exception and gives none. A separator matches only as a whole, so "::" leaves
// the single colon in "y:z", and an empty separator splits nothing.
TEST(StringObjectSplit, HandsOutEveryPieceBetweenSeparatorsInOrder) {
  using Tokens = std::vector<std::u16string>;
  EXPECT_EQ(tokens(u"a/b/c", u"/"), (Tokens{u"a", u"b", u"c"}));
  EXPECT_EQ(tokens(u"a//b", u"/"), (Tokens{u"a", u"", u"b"}));
  EXPECT_EQ(tokens(u"/a", u"/"), (Tokens{u"", u"a"}));
  EXPECT_EQ(tokens(u"a/", u"/"), (Tokens{u"a", u""}));
  EXPECT_EQ(tokens(u"/", u"/"), (Tokens{u"", u""}));
  EXPECT_EQ(tokens(u"abc", u"/"), (Tokens{u"abc"}));
  EXPECT_EQ(tokens(u"", u"/"), (Tokens{}));
  EXPECT_EQ(tokens(u"x::y:z", u"::"), (Tokens{u"x", u"y:z"}));
  EXPECT_EQ(tokens(u"a/b", u""), (Tokens{u"a/b"}));
  EXPECT_EQ(tokens(u"\"abc\" d", u"\""), (Tokens{u"", u"abc", u" d"}));
}

TEST(StringObjectSplit, WalkIsNotDisturbedByChangesToTheSource) {
  auto source = makeString(u"a/b");
  Ref<IStringTokenizer> tokenizer(source->split(QELGetConstantString("/"), 0));
  // The source changes after split but before the first token; the pieces must still come from the
  // text as it was at the split.
  source->assignChars(u"changed", -1);
  Ref<IStringObject> first(tokenizer->nextToken());
  Ref<IStringObject> second(tokenizer->nextToken());
  ASSERT_TRUE(first && second);
  EXPECT_EQ(textOf(first.get()), u"a");
  EXPECT_EQ(textOf(second.get()), u"b");
  EXPECT_TRUE(tokenizer->done());
}

TEST(StringObjectSplit, NullSeparatorGivesTheWholeText) {
  auto source = makeString(u"a/b");
  Ref<IStringTokenizer> tokenizer(source->split(nullptr, 0));
  Ref<IStringObject> only(tokenizer->nextToken());
  ASSERT_TRUE(only);
  EXPECT_EQ(textOf(only.get()), u"a/b");
  EXPECT_TRUE(tokenizer->done());
}

TEST(StringObjectChange, AssignAndAppendCharacters) {
  auto s = makeString(u"old");
  // A count of -1 reads up to the first zero and gives "abc"; the explicit 7 below takes the zero
  // as a character and keeps all seven.
  s->assignChars(u"abc\0def", -1);
  EXPECT_EQ(textOf(s.get()), u"abc");
  s->assignChars(u"abc\0def", 7);
  EXPECT_EQ(s->length(), 7);
  // A null source empties the string, whatever the count says.
  s->assignChars(nullptr, 3);
  EXPECT_TRUE(s->isEmpty());

  s->assignChars(u"ab", 2);
  s->appendChars(u"cdef", 2);
  EXPECT_EQ(textOf(s.get()), u"abcd");
  s->appendChars(u"zz", 0);
  // Unlike in assignChars, -1 does not mean "up to the zero" here: append adds nothing for a zero
  // or negative count or a null source.
  s->appendChars(u"zz", -1);
  s->appendChars(nullptr, 4);
  EXPECT_EQ(textOf(s.get()), u"abcd");
  EXPECT_EQ(s->characters()[s->length()], u'\0');
}

// Callers hand back the object's own characters or the object itself.
TEST(StringObjectChange, SourcesInsideTheSameObjectAreSafe) {
  auto s = makeString(u"abc");
  // The source overlaps the text being replaced, so the characters must survive until they have
  // been moved.
  s->assignChars(s->characters() + 1, -1);
  EXPECT_EQ(textOf(s.get()), u"bc");

  s->assignChars(u"0123456789abcdef", -1);
  // Doubling 16 characters to 32 may move the text to a larger block; the source pointer must not
  // be read after its old block is gone.
  s->appendChars(s->characters(), s->length());
  EXPECT_EQ(textOf(s.get()), u"0123456789abcdef0123456789abcdef");

  s->assignChars(u"ab", -1);
  s->append(s.get());
  EXPECT_EQ(textOf(s.get()), u"abab");
  // The inserted text is the whole "abab" as it was before the call: "a" + "abab" + "bab". Reading
  // the source while the tail is being shifted would give something else.
  s->insert(1, s.get());
  EXPECT_EQ(textOf(s.get()), u"aababbab");
}

// Objects made from 8-bit text and copies hold their text in the object's
// own block until the first change; sources read from there stay valid.
TEST(StringObjectChange, TextMadeWithTheObjectChangesLikeAnyOther) {
  using Change = void (*)(IStringObject*);
  struct Case {
    const char* name;
    Change change;
    std::u16string result;
  };
  const Case cases[] = {
      {"assign own tail", [](IStringObject* s) { s->assignChars(s->characters() + 1, -1); }, u"bcdefghij"},
      {"append own text", [](IStringObject* s) { s->appendChars(s->characters(), 3); }, u"abcdefghijabc"},
      {"append itself", [](IStringObject* s) { s->append(s); }, u"abcdefghijabcdefghij"},
      {"insert itself", [](IStringObject* s) { s->insert(2, s); }, u"ababcdefghijcdefghij"},
      {"assign bytes", [](IStringObject* s) { s->assignBytes(kEncodingUtf8, "\xC3\xA9t\xC3\xA9", -1); }, u"\u00E9t\u00E9"},
      {"format", [](IStringObject* s) {
         ITextFormatter* formatter = nullptr;
         // ASSERT_EQ returns from the function on failure, which works here because the lambda
         // returns void.
         ASSERT_EQ(s->queryInterface(ITextFormatter::iid, reinterpret_cast<void**>(&formatter)), kResultOk);
         formatter->appendInt(42, -1);
         formatter->release();
       }, u"abcdefghij42"},
  };
  for (const Case& c : cases) {
    Ref<IStringObject> made(QELCreateString(kEncodingAscii, "abcdefghij", -1));
    ASSERT_TRUE(made) << c.name;
    // The copy and the part are taken before the change, so the checks below show that neither
    // follows what happens to made.
    Ref<IStringObject> copy(made->clone());
    Ref<IStringObject> part(made->substring(1, 3));
    c.change(made.get());
    EXPECT_EQ(textOf(made.get()), c.result) << c.name;
    EXPECT_EQ(made->characters()[made->length()], u'\0') << c.name;
    EXPECT_EQ(textOf(copy.get()), u"abcdefghij") << c.name;
    EXPECT_EQ(textOf(part.get()), u"bcd") << c.name;
  }
}

TEST(StringObjectCreate, ReadsTheTextInItsEncoding) {
  struct Case {
    uint32_t encoding;
    std::string bytes;
    int length;
    std::u16string text;
  };
  // Lengths count bytes, and -1 reads to a terminator, which for UTF-16 is a whole zero unit, not
  // the first zero byte. Five bytes of UTF-16BE give two units and the odd byte is dropped. Byte
  // E9 reads as U+00E9 even under kEncodingAscii, and the invalid UTF-8 byte FF becomes U+FFFD.
  const Case cases[] = {
      {kEncodingAscii, "caf\xE9", -1, u"caf\u00E9"},
      {kEncodingUtf8, "caf\xC3\xA9 \xF0\x9F\x8E\xB8", -1, u"caf\u00E9 \U0001F3B8"},
      {kEncodingUtf8, "ab\xFF", -1, u"ab\uFFFD"},
      {kEncodingUtf8, "abcdef", 3, u"abc"},
      {kEncodingUtf16LE, std::string("a\0b\0\0\0", 6), -1, u"ab"},
      {kEncodingUtf16BE, std::string("\0a\0b\0", 5), 5, u"ab"},
      {kEncodingUtf8, "", -1, u""},
  };
  for (const Case& c : cases) {
    Ref<IStringObject> made(QELCreateString(c.encoding, c.bytes.data(), c.length));
    ASSERT_TRUE(made);
    EXPECT_EQ(textOf(made.get()), c.text) << c.bytes;
    EXPECT_EQ(made->characters()[made->length()], u'\0');
  }
  // Null bytes still give an object, an empty one, even with a length of 4.
  Ref<IStringObject> none(QELCreateString(kEncodingUtf8, nullptr, 4));
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->isEmpty());
}

// An index outside the text moves to the nearest end: -4 inserts at 0 and 99 at 3, the length of
// "abc".
TEST(StringObjectChange, InsertClipsTheIndex) {
  struct Case {
    int index;
    std::u16string result;
  };
  for (const Case& c : {Case{0, u"XYabc"}, Case{2, u"abXYc"}, Case{3, u"abcXY"},
                        Case{-4, u"XYabc"}, Case{99, u"abcXY"}}) {
    auto s = makeString(u"abc");
    auto piece = makeString(u"XY");
    s->insert(c.index, piece.get());
    EXPECT_EQ(textOf(s.get()), c.result) << "index " << c.index;
  }
  auto s = makeString(u"abc");
  // Inserting or appending a null object leaves the text as it is.
  s->insert(1, nullptr);
  s->append(nullptr);
  EXPECT_EQ(textOf(s.get()), u"abc");
}

TEST(StringObjectChange, CharactersPointerFollowsChanges) {
  auto s = makeString(u"");
  for (int i = 0; i < 1000; ++i) {
    s->appendChars(u"x", 1);
  }
  EXPECT_EQ(s->length(), 1000);
  // The pointer is fetched after the last append, since growth may have moved the text. Building
  // the string from it alone stops at the first zero, so this also checks that the terminator sits
  // right after the 1000th character.
  EXPECT_EQ(std::u16string(s->characters()), std::u16string(1000, u'x'));
}

}  // namespace
}  // namespace QEL::Testing
