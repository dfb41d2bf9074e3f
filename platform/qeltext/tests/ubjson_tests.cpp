// The UBJSON parser and writer: round trips, the exact bytes written, the
// markers read, malformed and hostile input, the nesting limit, handler stops.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "documentscript.h"
#include "memoryteststream.h"
#include "parserecorder.h"
#include "qel/json.h"
#include "stringtestsupport.h"

namespace QEL::Testing {
namespace {

using namespace std::string_literals;

// Runs one document through a fresh stream and a fresh recorder and hands back both the result and
// the events. Events recorded before a failure are kept, so a test can check how far a refused
// document got.
ParseOutcome parseUBJson(const std::string& document) {
  MemoryTestStream stream(document);
  ParseRecorder recorder;
  tresult result = QELUBJsonParse(&stream, &recorder);
  return {result, recorder.events};
}

// The helper returns a value, which the ASSERT macros don't allow, so a refused script is reported
// with EXPECT and the bytes written so far are still returned. They are read while the writer is
// still alive.
std::string writeUBJson(const DocumentScript& script, int options = 0) {
  MemoryTestStream stream;
  Ref<IDocumentWriter> writer(QELUBJsonWrite(&stream, options));
  EXPECT_TRUE(script.writeTo(writer.get()));
  return stream.bytes;
}

std::string hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  // The loop variable is unsigned because a plain char may be signed: 0xc8 would then be negative
  // and its shift would index before the digit table. As written it gives "c8 ".
  for (unsigned char byte : bytes) {
    out += digits[byte >> 4];
    out += digits[byte & 0x0F];
    out += ' ';
  }
  return out;
}

// The parameter is the options value handed to the writer.
class UBJsonRoundTrip : public ::testing::TestWithParam<int> {};

TEST_P(UBJsonRoundTrip, EveryKindOfValueComesBackAsWritten) {
  DocumentScript script = everyKindOfValue();
  std::string bytes = writeUBJson(script, GetParam());
  ParseOutcome parsed = parseUBJson(bytes);
  EXPECT_EQ(parsed.result, kResultOk) << hex(bytes);
  EXPECT_EQ(parsed.events, script.expectedEvents());
}

// Option 2 is what the archives pass; it must not change what is read back.
INSTANTIATE_TEST_SUITE_P(Options, UBJsonRoundTrip, ::testing::Values(0, 2));

TEST(UBJsonWriter, IntegersTakeTheSmallestMarkerAndReadBackUnchanged) {
  struct Case {
    int64_t value;
    std::string bytes;
  };
  // The type is chosen by range, not by sign: 128 no longer fits the signed i and takes U, while
  // -129 skips U and takes I. Payloads are big-endian, so 256 is I 01 00. Rows whose payload holds
  // a zero byte need the s suffix, or the string would end at that byte.
  const Case cases[] = {
      {0, "i\x00"s},
      {127, "i\x7f"},
      {-128, "i\x80"},
      {128, "U\x80"},
      {255, "U\xff"},
      {256, "I\x01\x00"s},
      {-129, "I\xff\x7f"},
      {32767, "I\x7f\xff"},
      {-32768, "I\x80\x00"s},
      {32768, "l\x00\x00\x80\x00"s},
      {std::numeric_limits<int32_t>::min(), "l\x80\x00\x00\x00"s},
      {int64_t(std::numeric_limits<int32_t>::max()) + 1, "L\x00\x00\x00\x00\x80\x00\x00\x00"s},
      {std::numeric_limits<int64_t>::min(), "L\x80\x00\x00\x00\x00\x00\x00\x00"s},
      {std::numeric_limits<int64_t>::max(), "L\x7f\xff\xff\xff\xff\xff\xff\xff"},
  };
  for (const Case& c : cases) {
    DocumentScript script;
    // Array elements have no name, so the empty name leaves nothing before the equals sign in the
    // expected event.
    script.beginArray().integer(u"", c.value).endArray();
    std::string bytes = writeUBJson(script);
    EXPECT_EQ(hex(bytes), hex("[" + c.bytes + "]")) << c.value;
    ParseOutcome parsed = parseUBJson(bytes);
    EXPECT_EQ(parsed.events, (std::vector<std::string>{"[", "=i:" + std::to_string(c.value), "]"}));
  }
}

TEST(UBJsonWriter, ObjectLayout) {
  DocumentScript script;
  script.beginObject()
      .beginArray(u"a")
      .integer(u"", 1)
      .text(u"", u"\u00e9")
      .endArray()
      .null(u"n")
      .real(u"d", 1.5)
      .beginObject(u"")
      .endObject()
      .endObject();
  std::string expected =
      "{"
      "i\x01" "a" "[" "i\x01" "S" "i\x02" "\xc3\xa9" "]"
      "i\x01" "n" "Z"
      "i\x01" "d" "D" "\x3f\xf8\x00\x00\x00\x00\x00\x00"s +
      "i\x00"s + "{}"
      "}";
  EXPECT_EQ(hex(writeUBJson(script)), hex(expected));
}

TEST(UBJsonWriter, NaNAndTheInfinitiesAreWrittenAsNull) {
  const double values[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity()};
  for (double value : values) {
    DocumentScript script;
    // The negative zero after the special value shows that the sign bit survives as the leading
    // 0x80, and that the array goes on normally after the Z.
    script.beginArray().real(u"", value).real(u"", -0.0).endArray();
    EXPECT_EQ(hex(writeUBJson(script)), hex("[ZD\x80\x00\x00\x00\x00\x00\x00\x00]"s)) << value;
  }
}

TEST(UBJsonWriter, LongTextsCountTheirLengthWithWiderMarkers) {
  const std::u16string text(300, u'x');
  DocumentScript script;
  script.beginArray().text(u"", text).endArray();
  std::string bytes = writeUBJson(script);
  EXPECT_EQ(hex(bytes.substr(0, 5)), hex("[SI\x01\x2c"));
  EXPECT_EQ(bytes.size(), 5u + 300u + 1u);
  EXPECT_EQ(parseUBJson(bytes).events[1], "=s:" + std::string(300, 'x'));
}

TEST(UBJsonParse, MarkersOfOtherWriters) {
  struct Case {
    std::string document;
    std::vector<std::string> events;
  };
  // T and F arrive as the integers 1 and 0, and N is skipped before, inside and after the
  // document. A counted container has no closing bracket in the input, yet its end event still
  // comes. After $ the elements carry no marker of their own, while keys in a typed object keep
  // their length. The H value of 20 digits is 2 to the 64th, so it comes as a double.
  const Case cases[] = {
      {"[TF]", {"[", "=i:1", "=i:0", "]"}},
      {"[U\xc8]", {"[", "=i:200", "]"}},
      {"[d\x3f\xc0\x00\x00]"s, {"[", "=d:1.5", "]"}},
      {"[Cx]", {"[", "=s:x", "]"}},
      {"N[NZN]N", {"[", "=null", "]"}},
      {"{i\x01kSi\x00}"s, {"{", "k=s:", "}"}},
      // Sized and typed containers.
      {"[#i\x02i\x01i\x02"s, {"[", "=i:1", "=i:2", "]"}},
      {"[$i#i\x03\x01\x02\x03"s, {"[", "=i:1", "=i:2", "=i:3", "]"}},
      {"{$U#i\x01i\x01k\xff"s, {"{", "k=i:255", "}"}},
      // High-precision numbers follow the JSON number rules, also past int64.
      {"[Hi\x14" "18446744073709551616]"s, {"[", "=d:18446744073709551616", "]"}},
      {"[Hi\x03" "2.5]"s, {"[", "=d:2.5", "]"}},
      {"i\x05", {"=i:5"}},
  };
  for (const Case& c : cases) {
    ParseOutcome parsed = parseUBJson(c.document);
    EXPECT_EQ(parsed.result, kResultOk) << hex(c.document);
    EXPECT_EQ(parsed.events, c.events) << hex(c.document);
  }
}

TEST(UBJsonParse, MalformedAndTruncatedDocumentsFail) {
  // Several of these fail because a payload swallows the bracket: in "[i]" the ] is the byte of
  // the integer, so the array never ends, and "[Si\x05ab]" promises five bytes where three are
  // left. "[#i\xfe]" has a count of -2, and "[$i]" names a type without the count it needs.
  const std::string documents[] = {
      "",
      "N",
      "[",
      "{i\x01" "a",
      "{i\x01" "a}",
      "{Sa}",
      "[Si\x05" "ab]",
      "[X]",
      "[]]",
      "[]x",
      "[i]",
      "[I\x01]",
      "[D\x00\x00]"s,
      "[$i#i\x05\x01\x02]",
      "[$i]",
      "[#i\xfe]",
      "[Hi\x03" "abc]",
      "{i\x01kS}",
  };
  for (const std::string& document : documents) {
    EXPECT_NE(parseUBJson(document).result, kResultOk) << hex(document);
  }
}

// Typed containers of null, true or false take no bytes per element; a few
// bytes must not be able to ask for billions of events. The bound is on the
// events, not on the bytes: dense counted documents that other writers make
// are legal and load.
TEST(UBJsonParse, CountsBeyondTheEventBudgetAreRefusedBeforeAnyElement) {
  // The last row asks for 0x200000, or 2,097,152, elements, which the array's own event pushes
  // over the limit. The third nests one huge count in another, so an inner container can't escape
  // the check.
  const std::string hostile[] = {
      "[$Z#L\x7f\xff\xff\xff\xff\xff\xff\xff"s,
      "[$T#l\x7f\xff\xff\xff"s,
      "[[$F#l\x7f\xff\xff\xff[$F#l\x7f\xff\xff\xff]"s,
      "[$Z#l\x00\x20\x00\x00"s,  // one past the budget with the array itself
  };
  for (const std::string& document : hostile) {
    ParseOutcome parsed = parseUBJson(document);
    EXPECT_NE(parsed.result, kResultOk) << hex(document);
    // At most the opening events may have come, so the count was refused before elements were
    // produced.
    EXPECT_LT(parsed.events.size(), 4u);
  }
  EXPECT_EQ(parseUBJson("[$Z#i\x03").events, (std::vector<std::string>{"[", "=null", "=null", "=null", "]"}));

  // 512 false values in 7 bytes.
  ParseOutcome dense = parseUBJson("[$F#I\x02\x00"s);
  EXPECT_EQ(dense.result, kResultOk);
  // The 512 elements plus the opening and closing events.
  EXPECT_EQ(dense.events.size(), 514u);
}

TEST(UBJsonParse, NestingIsLimitedWithoutExhaustingTheStack) {
  auto nested = [](int depth) { return std::string(size_t(depth), '[') + std::string(size_t(depth), ']'); };
  EXPECT_EQ(parseUBJson(nested(512)).result, kResultOk);
  EXPECT_NE(parseUBJson(nested(513)).result, kResultOk);
  // This input and the objects below are also unclosed, so they would fail in any case. What they
  // show is that the parser returns at all instead of recursing until the stack is gone, for
  // arrays and for object values alike.
  EXPECT_NE(parseUBJson(std::string(1000000, '[')).result, kResultOk);
  std::string objects;
  for (int i = 0; i < 100000; ++i) {
    objects += "{i\x01k";
  }
  EXPECT_NE(parseUBJson(objects).result, kResultOk);
}

TEST(UBJsonParse, DuplicateKeysAreDeliveredAsTheyAppear) {
  ParseOutcome parsed = parseUBJson("{i\x01xi\x01i\x01xi\x02}");
  EXPECT_EQ(parsed.result, kResultOk);
  // Both values arrive in document order; nothing is merged or dropped, so which one wins is left
  // to the handler.
  EXPECT_EQ(parsed.events, (std::vector<std::string>{"{", "x=i:1", "x=i:2", "}"}));
}

// UBJSON keys are raw bytes: ill-formed UTF-8 is read as before, with the
// replacement character, and only well-formed keys come as text.
TEST(UBJsonParse, IllFormedKeysStillComeAsStringObjects) {
  MemoryTestStream stream("{i\x02" "a\xFFi\x01i\x02\xC3\xA9i\x02}");
  ParseRecorder recorder;
  ASSERT_EQ(QELUBJsonParse(&stream, &recorder), kResultOk);
  EXPECT_EQ(recorder.events, (std::vector<std::string>{"{", "a\xEF\xBF\xBD=i:1", "\xC3\xA9=i:2", "}"}));
  // Only the second key, a valid two-byte sequence, counts as text. The 0xFF in the first can't
  // occur in UTF-8 and became EF BF BD.
  EXPECT_EQ(recorder.textKeys, 1);
}

TEST(UBJsonParse, HandlerAnsweringFalseStopsTheParse) {
  MemoryTestStream stream("{i\x01" "a[i\x01i\x02]i\x01" "bZ}");
  ParseRecorder recorder;
  // The events are numbered from 0, so this refuses "=i:1". The refused event is itself recorded,
  // and neither the second element nor any closing event follows it.
  recorder.stopAt = 2;
  EXPECT_NE(QELUBJsonParse(&stream, &recorder), kResultOk);
  EXPECT_EQ(recorder.events, (std::vector<std::string>{"{", "[a", "=i:1"}));
}

TEST(UBJsonParse, BadArgumentsAreErrors) {
  MemoryTestStream stream("[]");
  ParseRecorder recorder;
  EXPECT_NE(QELUBJsonParse(nullptr, &recorder), kResultOk);
  EXPECT_NE(QELUBJsonParse(&stream, nullptr), kResultOk);
}

TEST(UBJsonWriter, RefusesUnbalancedEndsAndFailsWithTheStream) {
  MemoryTestStream stream;
  Ref<IDocumentWriter> writer(QELUBJsonWrite(&stream, 0));
  EXPECT_FALSE(writer->endArray(nullptr));
  ASSERT_TRUE(writer->beginArray(nullptr, nullptr));
  EXPECT_FALSE(writer->endObject(nullptr));
  // The limit is set to exactly what has been written, so the next byte fails.
  stream.writeLimit = stream.written;
  EXPECT_FALSE(writer->value(nullptr, VariantRecord()));
  stream.writeLimit = -1;
  // This end would match the open array and the stream accepts bytes again, so only the writer's
  // memory of the earlier failure can refuse it.
  EXPECT_FALSE(writer->endArray(nullptr)) << "a failed stream stays failed";
  EXPECT_EQ(stream.bytes, "[");
  EXPECT_EQ(QELUBJsonWrite(nullptr, 0), nullptr);
}

}  // namespace
}  // namespace QEL::Testing
