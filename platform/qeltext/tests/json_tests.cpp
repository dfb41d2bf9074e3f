// The JSON text parser and writer: round trips, number types, the exact
// text written, malformed input, the nesting limit, handler stops, reference
// ownership, and writer misuse and stream failures.
#include <gtest/gtest.h>

#include <cmath>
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

// Checks the JSON parser and writer from both ends. Parsing runs a document through an in-memory
// stream into a recorder, which notes each handler call as a short string: "{b" begins an object
// under key b, "b=i:1" is an integer, "=d:" a double, "=s:" a text. Writing plays a script of
// calls into a writer and compares the bytes. The round trip joins the two by comparing the parsed
// events with those the script expects. Tests that need stream limits, handler stops or kept
// references set up the stream and recorder themselves.
ParseOutcome parseJson(const std::string& document, int maxRead = INT_MAX) {
  MemoryTestStream stream(document);
  stream.maxRead = maxRead;
  ParseRecorder recorder;
  tresult result = QELJsonParse(&stream, &recorder);
  return {result, recorder.events};
}

// Option 0 gives compact text and 1 indented text.
std::string writeJson(const DocumentScript& script, int options) {
  MemoryTestStream stream;
  Ref<IDocumentWriter> writer(QELJsonStringify(&stream, options));
  EXPECT_TRUE(script.writeTo(writer.get()));
  // The bytes are copied while the writer still exists, so it must have passed everything on by
  // the end of its last call; text held back until its destruction would be missing here.
  return stream.bytes;
}

// Arrays within arrays and nothing else: nested(2) is "[[]]".
std::string nested(int depth) { return std::string(size_t(depth), '[') + std::string(size_t(depth), ']'); }

// --- round trips ---------------------------------------------------------

class JsonRoundTrip : public ::testing::TestWithParam<int> {};

TEST_P(JsonRoundTrip, EveryKindOfValueComesBackAsWritten) {
  DocumentScript script = everyKindOfValue();
  std::string text = writeJson(script, GetParam());
  ParseOutcome parsed = parseJson(text);
  EXPECT_EQ(parsed.result, kResultOk) << text;
  // The expected events come from the same script that wrote the text, so a new kind of value
  // added to the script is covered here too.
  EXPECT_EQ(parsed.events, script.expectedEvents()) << text;
}

// The parameter is the options value handed to writeJson.
INSTANTIATE_TEST_SUITE_P(CompactAndIndented, JsonRoundTrip, ::testing::Values(0, 1));

TEST(JsonWriter, CompactAndIndentedText) {
  DocumentScript script;
  // Items of an array are given an empty key, which the writer leaves out.
  script.beginObject()
      .integer(u"a", 1)
      .beginObject(u"b")
      .text(u"c", u"x")
      .endObject()
      .beginArray(u"q")
      .integer(u"", 1)
      .real(u"", 2.0)
      .endArray()
      .beginArray(u"e")
      .endArray()
      .beginObject(u"o")
      .endObject()
      .null(u"n")
      .endObject();
  EXPECT_EQ(writeJson(script, 0), R"({"a":1,"b":{"c":"x"},"q":[1,2.0],"e":[],"o":{},"n":null})");
  // Each level adds two spaces, empty containers stay on one line as "[]" and "{}", and no line
  // break follows the last brace.
  EXPECT_EQ(writeJson(script, 1),
            "{\n"
            "  \"a\": 1,\n"
            "  \"b\": {\n"
            "    \"c\": \"x\"\n"
            "  },\n"
            "  \"q\": [\n"
            "    1,\n"
            "    2.0\n"
            "  ],\n"
            "  \"e\": [],\n"
            "  \"o\": {},\n"
            "  \"n\": null\n"
            "}");
}

TEST(JsonWriter, EscapesQuotesBackslashesAndControlCharacters) {
  using namespace std::string_literals;
  DocumentScript script;
  // The s suffix keeps the text whole; without it the string would end at the \0. The slash,
  // U+007F and the non-ASCII characters are expected unescaped.
  script.beginArray().text(u"", u"\"\\/\b\f\n\r\t\0\x01\x1f\x7f\u00e9\U0001F600"s).endArray();
  EXPECT_EQ(writeJson(script, 0),
            "[\"\\\"\\\\/\\b\\f\\n\\r\\t\\u0000\\u0001\\u001f\x7f\xc3\xa9\xf0\x9f\x98\x80\"]");
}

TEST(JsonWriter, UnpairedSurrogateIsWrittenAsReplacementCharacter) {
  DocumentScript script;
  script.beginArray().text(u"", std::u16string(1, char16_t(0xD800))).endArray();
  EXPECT_EQ(writeJson(script, 0), "[\"\xef\xbf\xbd\"]");
}

TEST(JsonWriter, DoublesAlwaysReadBackAsDoubles) {
  struct Case {
    double value;
    const char* text;
  };
  // Whole numbers get ".0", while a form with an exponent, such as 1e+21, already reads as a
  // double and gets nothing added. Minus zero keeps its sign, and JSON has no form for NaN or
  // infinity, so they become null.
  const Case cases[] = {
      {1.0, "1.0"},       {-0.0, "-0.0"},        {0.1, "0.1"},
      {100.0, "100.0"},   {1e21, "1e+21"},       {5e-324, "5e-324"},
      {-2.5e-7, "-2.5e-07"},
      {std::numeric_limits<double>::quiet_NaN(), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
  };
  for (const Case& c : cases) {
    DocumentScript script;
    script.beginArray().real(u"", c.value).endArray();
    std::string text = writeJson(script, 0);
    EXPECT_EQ(text, "[" + std::string(c.text) + "]") << c.value;
    // The others were written as null and cannot come back as doubles.
    if (std::isfinite(c.value)) {
      ParseOutcome parsed = parseJson(text);
      // The events are the array's begin, the value and the array's end, so the value is at index
      // 1.
      ASSERT_EQ(parsed.events.size(), 3u) << text;
      EXPECT_EQ(parsed.events[1], "=d:" + describeDouble(c.value)) << text;
    }
  }
}

// --- what the parser delivers ---------------------------------------------

TEST(JsonParse, NumberAndLiteralTypes) {
  struct Case {
    const char* document;
    const char* event;
  };
  // Without a fraction or exponent a number is an integer, so "-0" loses its sign and "-0.0" keeps
  // it. true and false arrive as the integers 1 and 0. Integers beyond int64 are rounded to the
  // nearest double: 18446744073709551615 becomes 18446744073709551616.
  const Case cases[] = {
      {"1", "=i:1"},
      {"1.0", "=d:1"},
      {"-0", "=i:0"},
      {"-0.0", "=d:-0"},
      {"1e2", "=d:100"},
      {"9223372036854775807", "=i:9223372036854775807"},
      {"-9223372036854775808", "=i:-9223372036854775808"},
      // Beyond int64 an integer can only stay a number as a double.
      {"9223372036854775808", "=d:9223372036854775808"},
      {"18446744073709551615", "=d:18446744073709551616"},
      {"18446744073709551616", "=d:18446744073709551616"},
      {"-9223372036854775809", "=d:-9223372036854775808"},
      {"true", "=i:1"},
      {"false", "=i:0"},
      {"null", "=null"},
      {R"("\u00e9\ud83d\ude00\n")", "=s:\xc3\xa9\xf0\x9f\x98\x80\n"},
      {" \t\r\n\"padded\" \n", "=s:padded"},
  };
  for (const Case& c : cases) {
    ParseOutcome parsed = parseJson(c.document);
    EXPECT_EQ(parsed.result, kResultOk) << c.document;
    // A top-level value is a single event with an empty key.
    EXPECT_EQ(parsed.events, std::vector<std::string>{c.event}) << c.document;
  }
}

TEST(JsonParse, DuplicateKeysAreDeliveredAsTheyAppear) {
  // The parser neither merges nor refuses repeated keys; which x counts is left to the handler.
  ParseOutcome parsed = parseJson(R"({"x":1,"y":{"x":2},"x":"again"})");
  EXPECT_EQ(parsed.result, kResultOk);
  EXPECT_EQ(parsed.events, (std::vector<std::string>{"{", "x=i:1", "{y", "x=i:2", "}", "x=s:again", "}"}));
}

// Keys that 8-bit text carries unchanged skip the string object; the rest
// keep it, so a zero inside a key still reaches the handler whole.
TEST(JsonParse, KeysComeAsTextUnlessTheTextWouldChangeThem) {
  using namespace std::string_literals;
  MemoryTestStream stream(R"({"plain":1,"caf\u00e9":2,"\ud83c\udfb8 x":3,"a\u0000b":4,"":5,"o":{}})");
  ParseRecorder recorder;
  ASSERT_EQ(QELJsonParse(&stream, &recorder), kResultOk);
  EXPECT_EQ(recorder.events, (std::vector<std::string>{"{", "plain=i:1", "caf\xC3\xA9=i:2", "\xF0\x9F\x8E\xB8 x=i:3",
                                                       "a\0b=i:4"s, "=i:5", "{o", "}", "}"}));
  // The three are "plain", the empty key and "o". The two non-ASCII keys and the one with a zero
  // inside come as string objects.
  EXPECT_EQ(recorder.textKeys, 3);
}

TEST(JsonParse, ReadsStreamsThatDeliverFewBytesPerRead) {
  // One byte per read splits each longer token, such as "two" and 3.5, across reads, so the parser
  // must carry unfinished tokens over.
  ParseOutcome parsed = parseJson(R"({"key":[1,"two",3.5]})", 1);
  EXPECT_EQ(parsed.result, kResultOk);
  EXPECT_EQ(parsed.events, (std::vector<std::string>{"{", "[key", "=i:1", "=s:two", "=d:3.5", "]", "}"}));
}

TEST(JsonParse, MalformedAndTruncatedDocumentsFail) {
  // Among them are truncated texts, trailing commas, leading zeros, signs and names JSON does not
  // have, a raw control character in a string, bytes that are not UTF-8, comments, a second value
  // and mismatched brackets.
  const char* documents[] = {
      "",            " ",          "{",           "[1,",         "[1,]",       "{\"a\" 1}",
      "{\"a\":}",    "{\"a\":1,}", "[1 2]",       "tru",         "nul",        "\"abc",
      "\"\\x\"",     "\"\\u12\"",  "{} {}",       "[1]x",        "01",         "1.",
      ".5",          "+1",         "NaN",         "Infinity",    "{'a':1}",    "{a:1}",
      "[\"\x01\"]",  "\"\xff\"",   "\"\xc3\"",    "/* c */ 1",   "]",          "{\"a\":1]",
  };
  for (const char* document : documents) {
    // Only failure is required; the code returned and the events delivered before it are left
    // open.
    EXPECT_NE(parseJson(document).result, kResultOk) << document;
  }
}

TEST(JsonParse, EventsBeforeAnErrorAreDelivered) {
  ParseOutcome parsed = parseJson(R"({"a":1,"b":[2,)");
  EXPECT_NE(parsed.result, kResultOk);
  // No end events are made up for containers still open when the error comes, so a handler must
  // cope with begins that have no end.
  EXPECT_EQ(parsed.events, (std::vector<std::string>{"{", "a=i:1", "[b", "=i:2"}));
}

TEST(JsonParse, HandlerAnsweringFalseStopsTheParse) {
  const std::string document = R"({"a":1,"b":[2,3],"c":{}})";
  // The document gives 9 events, so the loop stops at each of them in turn, the closing brace
  // included: a stop on the last event still fails the parse.
  const size_t all = parseJson(document).events.size();
  for (int stopAt = 0; stopAt < int(all); ++stopAt) {
    MemoryTestStream stream(document);
    ParseRecorder recorder;
    recorder.stopAt = stopAt;
    EXPECT_NE(QELJsonParse(&stream, &recorder), kResultOk) << stopAt;
    // Event number stopAt is recorded and then refused, so stopping at 0 leaves one event.
    EXPECT_EQ(recorder.events.size(), size_t(stopAt + 1)) << "events after the stop";
  }
}

TEST(JsonParse, NestingIsLimited) {
  EXPECT_EQ(parseJson(nested(512)).result, kResultOk);
  ParseOutcome tooDeep = parseJson(nested(513));
  EXPECT_NE(tooDeep.result, kResultOk);
  // All 512 are begins: the error comes at bracket 513, before any array has ended.
  EXPECT_EQ(tooDeep.events.size(), 512u) << "the level beyond the limit is never begun";
  // Depth far past the limit must end in an error and not in an exhausted stack, whether or not
  // the closing brackets follow.
  EXPECT_NE(parseJson(nested(200000)).result, kResultOk);
  EXPECT_NE(parseJson(std::string(200000, '[')).result, kResultOk);
}

TEST(JsonParse, ReferencesHandedToTheHandlerAreGivenBack) {
  MemoryTestStream stream(R"({"key":"text","k2":["x"],"":""})");
  ParseRecorder recorder;
  recorder.keepStrings = true;
  ASSERT_EQ(QELJsonParse(&stream, &recorder), kResultOk);
  // Without this the loop below would pass with nothing to check.
  ASSERT_FALSE(recorder.kept.empty());
  for (IStringObject* object : recorder.kept) {
    // retain answers the new count, so 2 means the parser kept no reference of its own; a higher
    // count would be a leak.
    uint32_t count = object->retain();
    object->release();
    // Ours plus the recorder's; the shared empty string is never counted.
    EXPECT_TRUE(count == 2 || object == QELGetEmptyString()) << utf8Of(object) << " count " << count;
  }
  EXPECT_EQ(recorder.textsOwned, (std::vector<bool>{true, true, true}))
      << "text values travel as owning records";
}

// The adapter refills one key object while no handler keeps it: a key the
// handler kept must not change with the keys after it.
TEST(JsonParse, KeptKeysKeepTheirText) {
  using namespace std::string_literals;
  // The zero in each key makes it arrive as a string object, the kind that can be refilled; plain
  // keys would skip it.
  MemoryTestStream stream(R"({"a\u0000":1,"b\u0000":{"c\u0000":2},"d\u0000":[]})");
  ParseRecorder recorder;
  recorder.keepStrings = true;
  ASSERT_EQ(QELJsonParse(&stream, &recorder), kResultOk);
  std::vector<std::string> kept;
  for (IStringObject* object : recorder.kept) {
    kept.push_back(utf8Of(object));
  }
  // The recorder keeps the keys of values, a and c, but not those that open a container, b and d.
  // If a's object had been refilled, the first entry would show a later key.
  EXPECT_EQ(kept, (std::vector<std::string>{"a\0"s, "c\0"s}));
  EXPECT_EQ(recorder.events, (std::vector<std::string>{"{", "a\0=i:1"s, "{b\0"s, "c\0=i:2"s, "}", "[d\0"s, "]", "}"}));
}

TEST(JsonParse, BytesInMemoryParseAsTheStreamOfThemDoes) {
  // A whole document, a truncated one and an empty one, so that failures and the events before
  // them are compared as well.
  const std::string documents[] = {R"({"key":[1,"two",3.5],"o":{"k\u00e9":null}})", "[1,", ""};
  for (const std::string& document : documents) {
    ParseRecorder recorder;
    const tresult result = QELJsonParseBytes(document.data(), static_cast<int>(document.size()), &recorder);
    ParseOutcome streamed = parseJson(document);
    EXPECT_EQ(result, streamed.result) << document;
    EXPECT_EQ(recorder.events, streamed.events) << document;
  }
  ParseRecorder recorder;
  EXPECT_NE(QELJsonParseBytes("[]", -1, &recorder), kResultOk);
  EXPECT_NE(QELJsonParseBytes(nullptr, 2, &recorder), kResultOk);
  EXPECT_NE(QELJsonParseBytes("[]", 2, nullptr), kResultOk);
  // Bad arguments are refused before the handler is called at all.
  EXPECT_TRUE(recorder.events.empty());
}

TEST(JsonParse, BadArgumentsAndFailingStreamsAreErrors) {
  MemoryTestStream stream("[]");
  ParseRecorder recorder;
  EXPECT_NE(QELJsonParse(nullptr, &recorder), kResultOk);
  EXPECT_NE(QELJsonParse(&stream, nullptr), kResultOk);
  stream.failReads = true;
  EXPECT_NE(QELJsonParse(&stream, &recorder), kResultOk);
  EXPECT_TRUE(recorder.events.empty());
}

// --- writer misuse and failures -------------------------------------------

TEST(JsonWriter, RefusesCallsThatWouldNotMakeOneDocument) {
  MemoryTestStream stream;
  Ref<IDocumentWriter> writer(QELJsonStringify(&stream, 0));
  Ref<IStringObject> key = makeString(u"k");
  VariantRecord one;
  one.type = VariantRecord::kInt;
  one.intValue = 1;

  EXPECT_FALSE(writer->endObject(nullptr)) << "nothing open";
  EXPECT_FALSE(writer->endArray(nullptr));
  ASSERT_TRUE(writer->beginObject(nullptr, nullptr));
  EXPECT_FALSE(writer->endArray(nullptr)) << "an array end inside an object";
  // The value lands under the key "", as the final text shows.
  ASSERT_TRUE(writer->value(nullptr, one)) << "a null key counts as empty";
  ASSERT_TRUE(writer->beginArray(key.get(), nullptr));
  EXPECT_FALSE(writer->endObject(nullptr)) << "an object end inside an array";
  VariantRecord unknown;
  unknown.type = 9;
  // The refusal must come before anything is written: the array is still empty in the final text
  // and can still be closed.
  EXPECT_FALSE(writer->value(key.get(), unknown)) << "no form for the type";
  ASSERT_TRUE(writer->endArray(nullptr));
  ASSERT_TRUE(writer->endObject(nullptr));
  // The outer object has ended, so the document is complete and further values are refused.
  EXPECT_FALSE(writer->value(nullptr, one)) << "a second top-level value";
  EXPECT_FALSE(writer->beginArray(nullptr, nullptr));
  EXPECT_FALSE(writer->endObject(nullptr));
  // Only the accepted calls have left text behind.
  EXPECT_EQ(stream.bytes, R"({"":1,"k":[]})");
}

TEST(JsonWriter, TopLevelScalarIsADocument) {
  DocumentScript script;
  // A key given to a top-level value is dropped.
  script.text(u"ignored", u"alone");
  EXPECT_EQ(writeJson(script, 0), "\"alone\"");
}

TEST(JsonWriter, StreamFailureFailsThisAndEveryLaterCall) {
  MemoryTestStream stream;
  // The opening brace fits into 8 bytes, but the quoted key needs 17.
  stream.writeLimit = 8;
  Ref<IDocumentWriter> writer(QELJsonStringify(&stream, 0));
  Ref<IStringObject> key = makeString(u"long enough key");
  ASSERT_TRUE(writer->beginObject(nullptr, nullptr));
  EXPECT_FALSE(writer->beginArray(key.get(), nullptr));
  // Lifts the limit, so the refusals that follow come from the writer remembering the failure and
  // not from the stream.
  stream.writeLimit = -1;
  EXPECT_FALSE(writer->endObject(nullptr));
  EXPECT_FALSE(writer->value(key.get(), VariantRecord()));
}

TEST(JsonWriter, StreamTakingFewBytesPerWriteGetsEverything) {
  DocumentScript script = everyKindOfValue();
  MemoryTestStream stream;
  // The stream takes at most 3 bytes per call, so the writer must go on with the rest after a
  // partial write.
  stream.maxWrite = 3;
  Ref<IDocumentWriter> writer(QELJsonStringify(&stream, 1));
  ASSERT_TRUE(script.writeTo(writer.get()));
  // The same script written without a cap gives the text to match.
  EXPECT_EQ(stream.bytes, writeJson(script, 1));
}

TEST(JsonWriter, NoWriterWithoutAStream) { EXPECT_EQ(QELJsonStringify(nullptr, 0), nullptr); }

}  // namespace
}  // namespace QEL::Testing
