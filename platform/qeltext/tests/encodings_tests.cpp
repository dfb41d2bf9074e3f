// Conversions between string objects and 8-bit text (writeBytes, assignBytes).
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "stringtestsupport.h"

namespace QEL::Testing {
namespace {

// Returns just the bytes that writeBytes reports, without the terminator it adds behind them.
std::string written(const IStringObject* object, uint32_t encoding) {
  // No UTF-16 unit needs more than three bytes in the encodings used here, so four per unit leave
  // room to spare, and the extra two hold a UTF-16 terminator. Nothing is cut off in these tests.
  std::vector<char> buffer(size_t(object->length()) * 4 + 2, '\x7E');
  int size = object->writeBytes(encoding, buffer.data(), int(buffer.size()), 0);
  return std::string(buffer.data(), size_t(size));
}

template <class Case>
std::string caseName(const testing::TestParamInfo<Case>& param) {
  // GoogleTest accepts only letters, digits and underscores here and needs each name to be unique
  // within its suite.
  return param.param.name;
}

// The same text and bytes are checked in both directions, so only conversions that lose nothing
// belong here.
struct RoundTrip {
  const char* name;
  uint32_t encoding;
  std::u16string text;
  std::string bytes;
};

// Names the case instead of dumping its bytes in test listings.
template <class Case>
void printCase(const Case& c, std::ostream* os) {
  *os << c.name;
}
// GoogleTest finds PrintTo by argument-dependent lookup, so it has to be in the same namespace as
// the type.
void PrintTo(const RoundTrip& c, std::ostream* os) { printCase(c, os); }

class EncodingRoundTrip : public testing::TestWithParam<RoundTrip> {};

TEST_P(EncodingRoundTrip, WritesBytesAndReadsThemBack) {
  const RoundTrip& c = GetParam();
  auto source = makeString(c.text);
  EXPECT_EQ(written(source.get(), c.encoding), c.bytes);

  // Starting from "old" makes leftovers visible, which matters most for the empty case.
  auto target = makeString(u"old");
  // The length is passed explicitly because the UTF-16 cases contain zero bytes.
  target->assignBytes(c.encoding, c.bytes.data(), int(c.bytes.size()));
  EXPECT_EQ(textOf(target.get()), c.text);
}

// U+1F600 is the pair D83D DE00, so its bytes are D8 3D DE 00 in big-endian and 3D D8 00 DE in
// little-endian order. The explicit length 8 keeps the zero bytes, and the literals are split
// because a following "A" would be read as another hex digit.
INSTANTIATE_TEST_SUITE_P(
    Lossless, EncodingRoundTrip,
    testing::Values(
        RoundTrip{"Ascii", kEncodingAscii, u"Hello, World!", "Hello, World!"},
        RoundTrip{"Empty", kEncodingUtf8, u"", ""},
        RoundTrip{"Utf8TwoThreeFourBytes", kEncodingUtf8, u"caf\u00e9 \u20ac \U0001F600",
                  "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        RoundTrip{"Utf8LargestCharacter", kEncodingUtf8, u"\U0010FFFF", "\xF4\x8F\xBF\xBF"},
        RoundTrip{"Utf16BigEndian", kEncodingUtf16BE, u"A\u00e9\U0001F600",
                  std::string("\x00" "A" "\x00\xE9\xD8\x3D\xDE\x00", 8)},
        RoundTrip{"Utf16LittleEndian", kEncodingUtf16LE, u"A\u00e9\U0001F600",
                  std::string("A" "\x00\xE9\x00\x3D\xD8\x00\xDE", 8)}),
    caseName<RoundTrip>);

// Used in both directions: for LossyWrite the text is the input and the bytes are expected, for
// Decoding it is the other way round. The pairs need not survive a round trip.
struct Conversion {
  const char* name;
  uint32_t encoding;
  std::u16string text;
  std::string bytes;
};

void PrintTo(const Conversion& c, std::ostream* os) { printCase(c, os); }

class LossyWrite : public testing::TestWithParam<Conversion> {};

TEST_P(LossyWrite, ReplacesWhatTheEncodingCannotHold) {
  auto source = makeString(GetParam().text);
  EXPECT_EQ(written(source.get(), GetParam().encoding), GetParam().bytes);
}

// Surrogates in the wrong order don't form a pair, so each one becomes its own U+FFFD, written as
// EF BF BD.
INSTANTIATE_TEST_SUITE_P(
    Cases, LossyWrite,
    testing::Values(
        Conversion{"AsciiLatinLetter", kEncodingAscii, u"caf\u00e9", "caf?"},
        // One character, one question mark, even when it takes two units.
        Conversion{"AsciiNonBmp", kEncodingAscii, u"a\U0001F600b", "a?b"},
        Conversion{"ShiftJisWithoutTable", kEncodingShiftJis, u"ab\u3042", "ab?"},
        Conversion{"UnknownTagAsAscii", fourCC("XXXX"), u"x\u00ffy", "x?y"},
        Conversion{"Utf8LoneHighSurrogate", kEncodingUtf8, u"a\xD800" u"b", "a\xEF\xBF\xBD" "b"},
        Conversion{"Utf8LoneLowSurrogate", kEncodingUtf8, u"\xDC00", "\xEF\xBF\xBD"},
        Conversion{"Utf8SurrogatesInWrongOrder", kEncodingUtf8, u"\xDE00\xD83D",
                   "\xEF\xBF\xBD\xEF\xBF\xBD"}),
    caseName<Conversion>);

class Decoding : public testing::TestWithParam<Conversion> {};

TEST_P(Decoding, ReadsBytesOfTheGivenLength) {
  auto target = makeString(u"old");
  const std::string& bytes = GetParam().bytes;
  target->assignBytes(GetParam().encoding, bytes.data(), int(bytes.size()));
  EXPECT_EQ(textOf(target.get()), GetParam().text);
}

// The number of replacements depends on how far a sequence is valid. E2 82 is a proper beginning
// and gives one when cut. In E0 80 AF the second byte may not follow E0, so the lead byte is
// replaced alone and the two stray continuation bytes add one each, three in all. ED A0 80 and F4
// 90 80 80 break off after the first byte in the same way.
INSTANTIATE_TEST_SUITE_P(
    Cases, Decoding,
    testing::Values(
        Conversion{"AsciiKeepsHighBytesAsLatin1", kEncodingAscii, u"caf\u00e9", "caf\xE9"},
        Conversion{"ShiftJisHighBytesUnknown", kEncodingShiftJis, u"a\uFFFD", "a\x82"},
        Conversion{"EmbeddedZeroKept", kEncodingAscii, std::u16string(u"a\0b", 3),
                   std::string("a\0b", 3)},
        Conversion{"Utf8InvalidByte", kEncodingUtf8, u"a\uFFFDb", "a\xFF" "b"},
        Conversion{"Utf8LoneContinuation", kEncodingUtf8, u"\uFFFDx", "\x80x"},
        Conversion{"Utf8Overlong", kEncodingUtf8, u"\uFFFD\uFFFD", "\xC0\xAF"},
        Conversion{"Utf8OverlongThreeBytes", kEncodingUtf8, u"\uFFFD\uFFFD\uFFFD", "\xE0\x80\xAF"},
        Conversion{"Utf8EncodedSurrogate", kEncodingUtf8, u"\uFFFD\uFFFD\uFFFD", "\xED\xA0\x80"},
        Conversion{"Utf8BeyondUnicode", kEncodingUtf8, u"\uFFFD\uFFFD\uFFFD\uFFFD", "\xF4\x90\x80\x80"},
        // A cut sequence is one replacement and does not swallow what follows.
        Conversion{"Utf8CutSequenceThenAscii", kEncodingUtf8, u"\uFFFDA", "\xE2\x82" "A"},
        Conversion{"Utf8CutAtEnd", kEncodingUtf8, u"ab\uFFFD", "ab\xF0\x9F\x98"},
        Conversion{"Utf16OddTrailingByteIgnored", kEncodingUtf16BE, u"A", std::string("\x00" "A" "\x00", 3)},
        Conversion{"Utf16LoneSurrogateKept", kEncodingUtf16LE, u"\xD800", std::string("\x00\xD8", 2)}),
    caseName<Conversion>);

TEST(AssignBytes, StopsAtTheGivenLengthEvenInsideASequence) {
  // The byte after the length would complete the sequence; it must not be read.
  const char bytes[] = "ab\xC3\xA9";
  auto target = makeString(u"");
  // Three bytes cover "a", "b" and the lead byte C3, which becomes a replacement character on its
  // own.
  target->assignBytes(kEncodingUtf8, bytes, 3);
  EXPECT_EQ(textOf(target.get()), u"ab\uFFFD");
}

TEST(AssignBytes, NegativeLengthReadsUpToTheTerminator) {
  auto target = makeString(u"");
  // The literal goes on behind the zero byte, so reading too far would show up as extra text.
  target->assignBytes(kEncodingUtf8, "h\xC3\xA9llo\0ignored", -1);
  EXPECT_EQ(textOf(target.get()), u"h\u00e9llo");

  const char wide[] = {'A', 0, 0, 'B', 0, 0, 'C', 0};  // the zero unit comes at offset 4
  // The units are 41 00, 00 42 and 00 00, hence "A", U+4200 and the end. The zero bytes at offsets
  // 1 and 2 belong to different units, so the search for the terminator has to go in steps of two
  // bytes.
  target->assignBytes(kEncodingUtf16LE, wide, -1);
  EXPECT_EQ(textOf(target.get()), u"A\u4200");
}

TEST(AssignBytes, NullTextEmptiesTheString) {
  auto target = makeString(u"old");
  target->assignBytes(kEncodingUtf8, nullptr, -1);
  EXPECT_TRUE(target->isEmpty());
  // Even an emptied string gives a readable, terminated character pointer.
  EXPECT_EQ(target->characters()[0], u'\0');
}

// The size is the whole buffer as told to writeBytes, terminator included, while the expected
// bytes leave the terminator out.
struct Truncation {
  const char* name;
  uint32_t encoding;
  std::u16string text;
  int size;
  std::string bytes;  // what is written before the terminator
  int terminatorBytes;
};

void PrintTo(const Truncation& c, std::ostream* os) { printCase(c, os); }

class WriteTruncation : public testing::TestWithParam<Truncation> {};

TEST_P(WriteTruncation, CutsAtACharacterAndStaysInsideTheBuffer) {
  const Truncation& c = GetParam();
  auto source = makeString(c.text);
  // The eight bytes behind the stated size are a guard zone with a known filler, checked at the
  // end of the test.
  std::vector<char> buffer(size_t(c.size) + 8, '\x7E');
  int result = source->writeBytes(c.encoding, buffer.data(), c.size, 0);

  EXPECT_EQ(result, int(c.bytes.size()));
  EXPECT_EQ(std::string(buffer.data(), c.bytes.size()), c.bytes);
  for (int i = 0; i < c.terminatorBytes; ++i) {
    EXPECT_EQ(buffer[c.bytes.size() + size_t(i)], '\0') << "terminator byte " << i;
  }
  for (size_t i = size_t(c.size); i < buffer.size(); ++i) {
    EXPECT_EQ(buffer[i], '\x7E') << "written past the buffer at " << i;
  }
}

// The terminator is reserved first, then whole characters are added while they fit. Of 5 bytes in
// UTF-8, 4 remain; "ab" takes 2 and the three-byte euro sign would need 5, so it is dropped, while
// size 6 just holds it. Of 6 bytes in UTF-16, 4 remain, and "A" plus a pair would need 6. A
// one-byte buffer can't hold a UTF-16 terminator and gets a single zero byte.
INSTANTIATE_TEST_SUITE_P(
    Cases, WriteTruncation,
    testing::Values(
        Truncation{"AsciiCut", kEncodingAscii, u"hello", 3, "he", 1},
        Truncation{"AsciiExactFit", kEncodingAscii, u"hello", 6, "hello", 1},
        Truncation{"OnlyRoomForTheTerminator", kEncodingUtf8, u"hello", 1, "", 1},
        Truncation{"Utf8DoesNotSplitThreeBytes", kEncodingUtf8, u"ab\u20ac", 5, "ab", 1},
        Truncation{"Utf8ThreeBytesFit", kEncodingUtf8, u"ab\u20ac", 6, "ab\xE2\x82\xAC", 1},
        Truncation{"Utf8DoesNotSplitFourBytes", kEncodingUtf8, u"\U0001F600x", 4, "", 1},
        Truncation{"Utf16TwoZeroBytes", kEncodingUtf16BE, u"AB", 5, std::string("\x00" "A", 2), 2},
        Truncation{"Utf16DoesNotSplitPair", kEncodingUtf16LE, u"A\U0001F600", 6,
                   std::string("A\x00", 2), 2},
        Truncation{"Utf16SingleByteBuffer", kEncodingUtf16LE, u"AB", 1, "", 1}),
    caseName<Truncation>);

TEST(WriteBytes, WritesNothingWithoutRoom) {
  auto source = makeString(u"text");
  char buffer[4] = {'x', 'x', 'x', 'x'};
  EXPECT_EQ(source->writeBytes(kEncodingUtf8, buffer, 0, 0), 0);
  EXPECT_EQ(source->writeBytes(kEncodingUtf8, buffer, -5, 0), 0);
  EXPECT_EQ(source->writeBytes(kEncodingUtf8, nullptr, 10, 0), 0);
  // Not even a terminator may be written when the size is zero or negative.
  EXPECT_EQ(std::string(buffer, 4), "xxxx");
}

}  // namespace
}  // namespace QEL::Testing
