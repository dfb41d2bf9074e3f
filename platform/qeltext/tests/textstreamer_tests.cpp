// The text streamer: lines split at every line end whatever the read sizes,
// encodings named by byte-order marks, and text written back in the
// encoding asked for.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "memoryteststream.h"
#include "qel/textstream.h"
#include "stringtestsupport.h"

namespace QEL::Testing {
namespace {

// Runs text streamers over an in-memory stream and compares either the decoded lines or the raw
// bytes with what is expected. The table tests go through two helpers, one that decodes bytes
// under a chosen read size and one that encodes a single text. The remaining tests call the
// streamer directly, because they check behaviour between calls: when the end is known, that the
// mark is written once, and who holds the stream. A streamer keeps a reference to its stream until
// it is released, so each test declares the stream first and lets it outlive the streamer.
constexpr TextStreamerOptions kReadUtf8{kEncodingUtf8, TextStreamerOptions::kRead, 0};

// Each line arrives as a reference the caller must release, after its text is copied. An empty
// line is still an object, so only the null at the end of the text stops the loop.
std::vector<std::u16string> readAll(ITextStreamer& streamer) {
  std::vector<std::u16string> lines;
  while (IStringObject* line = streamer.readLine()) {
    lines.push_back(textOf(line));
    line->release();
  }
  return lines;
}

std::vector<std::u16string> readAll(const std::string& bytes, const TextStreamerOptions& options, int maxRead) {
  MemoryTestStream stream(bytes);
  // Caps the bytes handed over per read, so that characters and line ends get cut at chosen
  // places.
  stream.maxRead = maxRead;
  Ref<ITextStreamer> streamer(QELCreateTextStreamer(&stream, options));
  EXPECT_TRUE(streamer);
  // Without a streamer the result is an empty list, which some cases expect; the check above still
  // marks the test as failed.
  return streamer ? readAll(*streamer.get()) : std::vector<std::u16string>{};
}

std::string written(const TextStreamerOptions& options, std::u16string_view text, bool lineEnd) {
  MemoryTestStream stream;
  Ref<ITextStreamer> streamer(QELCreateTextStreamer(&stream, options));
  EXPECT_TRUE(streamer);
  if (streamer) {
    EXPECT_TRUE(streamer->writeText(makeString(text).get(), lineEnd));
  }
  // The bytes are copied before the streamer is released, so text that writeText held back until
  // then would be missing from the result.
  return stream.bytes;
}

struct LineCase {
  const char* name;
  std::string bytes;
  // An empty list means no line at all, while a list with one empty string means one empty line.
  std::vector<std::u16string> lines;
};

// Every case is read whole and one byte per read, so a line end that a read
// cuts in two (CR in one read, LF in the next) is tested everywhere.
TEST(TextStreamerLines, SplitAtCrLfCrAndLf) {
  // A line end closes a line and does not open another, so "\r\n\n\r" holds three ends and gives
  // three empty lines. The unfinished sequence E2 82 at the end gives one replacement character,
  // not one per byte. The case with a NUL passes its length, since a plain literal would stop at
  // the zero byte.
  const std::vector<LineCase> cases = {
      {"empty stream", "", {}},
      {"one line without end", "abc", {u"abc"}},
      {"final line end adds no line", "abc\r\n", {u"abc"}},
      {"every kind of line end", "a\r\nb\rc\nd", {u"a", u"b", u"c", u"d"}},
      {"empty lines are kept", "\r\n\n\r", {u"", u"", u""}},
      {"CR CR LF is two ends", "a\r\r\nb", {u"a", u"", u"b"}},
      {"LF CR is two ends", "a\n\rb", {u"a", u"", u"b"}},
      {"CR at the very end", "a\r", {u"a"}},
      {"UTF-8 text", "gr\xC3\xBC\xC3\x9F\r\n\xF0\x9F\x8E\xB8", {u"gr\u00FC\u00DF", u"\U0001F3B8"}},
      {"damaged UTF-8 reads as replacement", "a\xFF" "b\n\xE2\x82", {u"a\uFFFDb", u"\uFFFD"}},
      {"NUL stays inside the line", std::string("a\0b\n", 4), {std::u16string(u"a\0b", 3)}},
  };
  for (const LineCase& c : cases) {
    // Reads of two bytes add other cuts: in the UTF-8 case they split the last character, F0 9F 8E
    // B8, in the middle.
    for (int maxRead : {INT_MAX, 1, 2}) {
      EXPECT_EQ(readAll(c.bytes, kReadUtf8, maxRead), c.lines) << c.name << ", reads of " << maxRead;
    }
  }
}

TEST(TextStreamerLines, LinesLongerThanOneReadOfTheStream) {
  const std::string longLine(40000, 'x');
  // Two CR LF ends separate three lines. If the pair were torn apart at a buffer edge, its LF
  // would count as an end of its own and add an empty line.
  const std::string bytes = longLine + "\r\n" + longLine + "\r" + "\n" + "end";
  const std::vector<std::u16string> lines = readAll(bytes, kReadUtf8, INT_MAX);
  // Stops here on a wrong count, because the checks below index three entries.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], std::u16string(40000, u'x'));
  EXPECT_EQ(lines[1], std::u16string(40000, u'x'));
  EXPECT_EQ(lines[2], u"end");
}

struct EncodingCase {
  const char* name;
  // Zero names no encoding: a mark then decides, and without a mark the bytes are read as UTF-8.
  uint32_t declared;
  std::string bytes;
  std::vector<std::u16string> lines;
};

TEST(TextStreamerEncodings, ByteOrderMarkNamesTheEncodingOnRead) {
  // UTF-16 texts pass their length because they contain zero bytes. Line ends must be looked for
  // in whole units: the bytes 41 0A are the single character U+0A41, and a search by byte would
  // break the line there.
  const std::vector<EncodingCase> cases = {
      {"UTF-8 mark skipped", 0, "\xEF\xBB\xBF" "a\r\nb", {u"a", u"b"}},
      {"UTF-8 without mark", 0, "\xC3\xA9", {u"\u00E9"}},
      {"UTF-16 LE mark", 0, std::string("\xFF\xFE" "a\0\r\0\n\0\xAC\x20", 10), {u"a", u"\u20AC"}},
      {"UTF-16 BE mark", 0, std::string("\xFE\xFF\0a\0\r\0b", 8), {u"a", u"b"}},
      {"mark wins over the declared encoding", kEncodingUtf16BE, std::string("\xFF\xFE" "a\0\n\0", 6), {u"a"}},
      {"declared UTF-16 LE without mark", kEncodingUtf16LE, std::string("a\0\n\0b\0", 6), {u"a", u"b"}},
      {"declared UTF-16 BE without mark", kEncodingUtf16BE, std::string("\0a\0\r\0\n\0b", 8), {u"a", u"b"}},
      {"UTF-16 unit holding 0x0A in its high byte is no line end", kEncodingUtf16LE, std::string("\x41\x0A", 2),
       {u"\u0A41"}},
      {"UTF-16 odd last byte dropped", kEncodingUtf16LE, std::string("a\0b", 3), {u"a"}},
      {"UTF-16 surrogate pair", kEncodingUtf16LE, std::string("\x3C\xD8\xB8\xDF", 4), {u"\U0001F3B8"}},
      {"ASCII reads bytes as Latin-1", kEncodingAscii, "caf\xE9", {u"caf\u00E9"}},
      {"mark alone", 0, "\xEF\xBB\xBF", {}},
  };
  for (const EncodingCase& c : cases) {
    // Single-byte reads cut every mark and every UTF-16 unit, so the streamer has to carry partial
    // ones over to the next read.
    for (int maxRead : {INT_MAX, 1}) {
      const TextStreamerOptions options{c.declared, TextStreamerOptions::kRead, 0};
      EXPECT_EQ(readAll(c.bytes, options, maxRead), c.lines) << c.name << ", reads of " << maxRead;
    }
  }
}

TEST(TextStreamerLines, EndOfStreamIsKnownBeforeTheNextRead) {
  MemoryTestStream stream("a\r\n\r\n");
  Ref<ITextStreamer> streamer(QELCreateTextStreamer(&stream, kReadUtf8));
  ASSERT_TRUE(streamer);
  // Nothing has been read yet, so the answer takes a look ahead in the stream that must not lose
  // the first line.
  EXPECT_FALSE(streamer->isEndOfStream());
  Ref<IStringObject> first(streamer->readLine());
  EXPECT_EQ(textOf(first.get()), u"a");
  EXPECT_FALSE(streamer->isEndOfStream()) << "an empty line is still a line";
  Ref<IStringObject> second(streamer->readLine());
  ASSERT_TRUE(second);
  EXPECT_EQ(textOf(second.get()), u"");
  // Both bytes of the second CR LF must be used up by now; an LF left over would look like more
  // text.
  EXPECT_TRUE(streamer->isEndOfStream());
  EXPECT_EQ(streamer->readLine(), nullptr);
  EXPECT_TRUE(streamer->isEndOfStream());

  // A stream that holds a mark and nothing else has no line, so the mark must be skipped before
  // the end is judged.
  MemoryTestStream empty("\xEF\xBB\xBF");
  Ref<ITextStreamer> onEmpty(QELCreateTextStreamer(&empty, kReadUtf8));
  EXPECT_TRUE(onEmpty->isEndOfStream());
}

TEST(TextStreamerLines, FailingStreamEndsTheText) {
  MemoryTestStream stream("abc\n");
  // The stream does hold a line, but a failed read is treated like the end of the text and gives
  // no separate error.
  stream.failReads = true;
  Ref<ITextStreamer> streamer(QELCreateTextStreamer(&stream, kReadUtf8));
  ASSERT_TRUE(streamer);
  EXPECT_TRUE(streamer->isEndOfStream());
  EXPECT_EQ(streamer->readLine(), nullptr);
}

struct WriteCase {
  const char* name;
  TextStreamerOptions options;
  std::u16string text;
  bool lineEnd;
  std::string bytes;
};

TEST(TextStreamerWriting, EncodingMarkAndLineEnd) {
  constexpr int32_t kWrite = TextStreamerOptions::kWrite;
  // The third option asks for a mark, which is written even when the text is empty. The line end
  // is encoded like the text, so in UTF-16 LE it takes the four bytes 0D 00 0A 00. ASCII writes
  // "?" for a character it lacks, although reading in ASCII accepts the byte E9 as U+00E9.
  const std::vector<WriteCase> cases = {
      {"UTF-8 by default", {0, kWrite, 0}, u"\u00E9", false, "\xC3\xA9"},
      {"UTF-8 line end is CR LF", {kEncodingUtf8, kWrite, 0}, u"a", true, "a\r\n"},
      {"UTF-8 mark", {kEncodingUtf8, kWrite, 1}, u"a", false, "\xEF\xBB\xBF" "a"},
      {"UTF-8 mark before empty text", {kEncodingUtf8, kWrite, 1}, u"", false, "\xEF\xBB\xBF"},
      {"UTF-8 pair", {kEncodingUtf8, kWrite, 0}, u"\U0001F3B8", false, "\xF0\x9F\x8E\xB8"},
      {"UTF-16 LE with mark", {kEncodingUtf16LE, kWrite, 1}, u"a", true, std::string("\xFF\xFE" "a\0\r\0\n\0", 8)},
      {"UTF-16 BE with mark", {kEncodingUtf16BE, kWrite, 1}, u"\u20AC", false, std::string("\xFE\xFF\x20\xAC", 4)},
      {"UTF-16 BE without mark", {kEncodingUtf16BE, kWrite, 0}, u"a", false, std::string("\0a", 2)},
      {"ASCII has no mark", {kEncodingAscii, kWrite, 1}, u"a\u00E9", true, "a?\r\n"},
  };
  for (const WriteCase& c : cases) {
    EXPECT_EQ(written(c.options, c.text, c.lineEnd), c.bytes) << c.name;
  }
}

TEST(TextStreamerWriting, MarkOnlyBeforeTheFirstTextAndLongTextWhole) {
  MemoryTestStream stream;
  stream.maxWrite = 7;  // a file stream may take less than offered
  Ref<ITextStreamer> streamer(QELCreateTextStreamer(&stream, {kEncodingUtf8, TextStreamerOptions::kWrite, 1}));
  ASSERT_TRUE(streamer);
  // Long enough to be encoded in several pieces, with a pair across every
  // boundary a piece could have.
  std::u16string text;
  // The text has 10000 UTF-16 units and becomes 20000 bytes. As the stream takes at most 7 bytes
  // per write and each character needs 4, writes end inside characters and the streamer must offer
  // the rest again.
  for (int i = 0; i < 5000; ++i) {
    text += u"\U0001F3B8";
  }
  EXPECT_TRUE(streamer->writeText(makeString(text).get(), true));
  // A second call on the same streamer must not write the mark again.
  EXPECT_TRUE(streamer->writeText(makeString(u"b").get(), false));
  std::string expected = "\xEF\xBB\xBF";
  for (int i = 0; i < 5000; ++i) {
    expected += "\xF0\x9F\x8E\xB8";
  }
  expected += "\r\nb";
  EXPECT_EQ(stream.bytes, expected);
}

TEST(TextStreamerWriting, WrittenTextReadsBackLineByLine) {
  for (uint32_t encoding : {kEncodingUtf8, kEncodingUtf16LE, kEncodingUtf16BE}) {
    MemoryTestStream stream;
    {
      // The writer lives in its own block, so it is released before the stream is rewound and
      // read.
      Ref<ITextStreamer> writer(QELCreateTextStreamer(&stream, {encoding, TextStreamerOptions::kWrite, 1}));
      ASSERT_TRUE(writer);
      for (std::u16string_view line : {u"first \u00E9", u"", u"\U0001F3B8 last"}) {
        EXPECT_TRUE(writer->writeText(makeString(line).get(), true));
      }
    }
    // Writing left the position at the end of the bytes, where the reader would find no text.
    stream.position = 0;
    // Read without naming the encoding: the mark names it.
    Ref<ITextStreamer> reader(QELCreateTextStreamer(&stream, {0, TextStreamerOptions::kRead, 0}));
    EXPECT_EQ(readAll(*reader.get()), (std::vector<std::u16string>{u"first \u00E9", u"", u"\U0001F3B8 last"}))
        << encoding;
  }
}

TEST(TextStreamerWriting, FailedWriteIsReported) {
  MemoryTestStream stream;
  // The first text uses two of the three bytes; the second would need four in total, so its write
  // fails.
  stream.writeLimit = 3;
  Ref<ITextStreamer> streamer(QELCreateTextStreamer(&stream, {kEncodingUtf8, TextStreamerOptions::kWrite, 0}));
  ASSERT_TRUE(streamer);
  EXPECT_TRUE(streamer->writeText(makeString(u"ab").get(), false));
  EXPECT_FALSE(streamer->writeText(makeString(u"cd").get(), false));
}

TEST(TextStreamerModes, EachStreamerDoesOnlyItsOwnDirection) {
  MemoryTestStream stream("line\n");
  Ref<ITextStreamer> reader(QELCreateTextStreamer(&stream, kReadUtf8));
  EXPECT_FALSE(reader->writeText(makeString(u"x").get(), true));
  // The refusal comes before the stream is touched, not after a failed attempt to write.
  EXPECT_EQ(stream.writeCalls, 0);

  Ref<ITextStreamer> writer(QELCreateTextStreamer(&stream, {kEncodingUtf8, TextStreamerOptions::kWrite, 0}));
  EXPECT_EQ(writer->readLine(), nullptr);
  EXPECT_TRUE(writer->isEndOfStream());
  // The call succeeds because a null text is valid input, and the line end is still asked for.
  EXPECT_TRUE(writer->writeText(nullptr, true)) << "a null text writes as empty";
}

TEST(TextStreamerModes, RefusedOptionsGiveNoStreamer) {
  MemoryTestStream stream;
  EXPECT_EQ(QELCreateTextStreamer(nullptr, kReadUtf8), nullptr);
  EXPECT_EQ(QELCreateTextStreamer(&stream, {kEncodingShiftJis, TextStreamerOptions::kRead, 0}), nullptr);
  EXPECT_EQ(QELCreateTextStreamer(&stream, {fourCC("XXXX"), TextStreamerOptions::kWrite, 0}), nullptr);
  // The mode 2 is neither reading nor writing.
  EXPECT_EQ(QELCreateTextStreamer(&stream, {kEncodingUtf8, 2, 0}), nullptr);
  // A refused creation must not leave a reference on the stream.
  EXPECT_EQ(stream.references, 0);
}

TEST(TextStreamerModes, HoldsTheStreamUntilReleased) {
  MemoryTestStream stream("a");
  // A raw pointer lets the test choose the moment of release and look at the stream's count on
  // both sides of it.
  ITextStreamer* streamer = QELCreateTextStreamer(&stream, kReadUtf8);
  ASSERT_NE(streamer, nullptr);
  EXPECT_EQ(stream.references, 1);
  streamer->release();
  EXPECT_EQ(stream.references, 0);
}

}  // namespace
}  // namespace QEL::Testing
