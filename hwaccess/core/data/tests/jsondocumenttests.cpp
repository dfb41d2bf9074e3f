/*
 * Checks the JSON reader and writer on exact texts: what strict and relaxed modes accept, how
 * documents become attribute trees, how numbers and escapes convert, what is reported for bad
 * input, and which bytes are written. Most tests walk a table of cases through readDocument or
 * writeDocument and print the case's text when a check fails. Several write a tree and read it
 * back, so both directions have to agree.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/data/coreattributequeue.h"
#include "core/data/coredocumenthandler.h"
#include "core/data/corejsonreader.h"
#include "core/data/corejsonwriter.h"
#include "documenthelpers.h"

namespace {

// Only the field that matches the type found in the tree is compared; the other is left at 0. For
// a text neither is used.
struct RelaxedCase {
  const char* text;
  int64_t relaxedInteger;  // what member "a" reads as in relaxed mode
  double relaxedFloat;
};

TEST(CoreJsonReader, StrictRefusesWhatRelaxedAccepts) {
  const RelaxedCase cases[] = {
      {"{'a': 1}", 1, 0}, {"{a: 1}", 1, 0},       {"{\"a\": 1,}", 1, 0}, {"{\"a\": +1}", 1, 0},
      {"{\"a\": .5}", 0, 0.5}, {"{\"a\": 0x1F}", 31, 0}, {"{\"a\": 'it\"s'}", 0, 0},
  };
  for (const RelaxedCase& c : cases) {
    CoreAttributes strict, relaxed;
    EXPECT_FALSE(readDocument(c.text, strict, kCoreJson)) << c.text;
    // A refused document must not leave the members read before the error.
    EXPECT_TRUE(strict.empty()) << c.text;
    ASSERT_TRUE(readDocument(c.text, relaxed, kCoreRelaxedJson)) << c.text;
    CoreAttribute* a = relaxed.find("a");
    ASSERT_NE(a, nullptr) << c.text;
    if (a->type() == CoreAttributeValue::kInteger) {
      EXPECT_EQ(a->getInteger(), c.relaxedInteger) << c.text;
    } else if (a->type() == CoreAttributeValue::kFloat) {
      EXPECT_EQ(a->getFloat(), c.relaxedFloat) << c.text;
    }
  }
  CoreAttributes relaxed;
  ASSERT_TRUE(readDocument("{\"a\": 'it\"s', b : [1,2,],}", relaxed, kCoreRelaxedJson));
  EXPECT_EQ(relaxed.getString("a"), "it\"s");
  EXPECT_EQ(relaxed.find("b ")->getArray()->count(), 2);  // blanks before the colon belong to the name
  // The tree still holds the members of the previous document, so the empty result shows that a
  // read replaces the content instead of adding to it.
  ASSERT_TRUE(readDocument("{ }", relaxed, kCoreRelaxedJson));
  EXPECT_TRUE(relaxed.empty());
}

TEST(CoreJsonReader, DocumentsBecomeTrees) {
  CoreAttributes tree;
  EXPECT_TRUE(readDocument(" {} ", tree, kCoreJson));
  EXPECT_TRUE(tree.empty());

  ASSERT_TRUE(readDocument("[]", tree, kCoreJson));
  // An attribute list can only hold named members, so a top-level array becomes a single member
  // with an empty name.
  ASSERT_EQ(tree.count(), 1);
  EXPECT_STREQ(tree.at(0)->name(), "");
  EXPECT_EQ(tree.at(0)->getArray()->count(), 0);

  // Comments are accepted in strict mode too, and the text after the closing brace is ignored.
  ASSERT_TRUE(readDocument("// settings\n{ /* one */ \"n\": null, \"t\": true, \"f\": false,\r\n"
                           " \"d\": 1, \"d\": \"two\", \"o\": {\"x\": [1, \"s\", {\"y\": 2.5}]}} trailing",
                           tree, kCoreJson));
  // The five are t, f, both d and o, which puts the two d at positions 2 and 3.
  ASSERT_EQ(tree.count(), 5);  // the null member is gone
  // Booleans have no type of their own in the tree: true becomes the integer 1, and false is an
  // integer as well.
  EXPECT_EQ(tree.getInteger("t"), 1);
  EXPECT_EQ(tree.find("f")->type(), CoreAttributeValue::kInteger);
  EXPECT_EQ(tree.at(2)->getInteger(), 1);  // both "d" are kept, in order
  EXPECT_EQ(tree.at(3)->getString(), "two");
  CoreAttributeQueue* x = tree.getObject("o")->getArray("x");
  ASSERT_EQ(x->count(), 3);
  EXPECT_EQ(x->at(1)->getString(), "s");
  EXPECT_EQ(x->at(2)->getObject()->getFloat("y"), 2.5);

  EXPECT_FALSE(readDocument("\xEF\xBB\xBF{}", tree, kCoreJson));  // byte order mark
  EXPECT_FALSE(readDocument("", tree, kCoreJson));
  EXPECT_FALSE(readDocument("\"text\"", tree, kCoreJson));
}

TEST(CoreJsonReader, DamagedDocumentsFailAndLeaveNothingBehind) {
  const char* damaged[] = {
      "{\"a\": 1",          "{\"a\" 1}",       "{\"a\": 1 \"b\": 2}", "[1 2]",         "{\"a\": [1, ]}",
      "{\"a\": tru}",       "{\"a\": \"open", "{\"a\": \"\\u12G4\"}", "{\"a\": -}",     "{\"a\": 1, }",
      "{\"a\": {\"b\": 1}", "{\"a\" : 1}}x",   "[{\"a\" [1]}]",       "{\"a\": 1e5, 2}",
  };
  for (const char* text : damaged) {
    CoreAttributes tree;
    // Gives the tree some content, so the check below also shows that a failed read drops what was
    // there before.
    tree.setInteger("before", 1);
    bool ok = readDocument(text, tree, kCoreJson);
    if (std::string(text) == "{\"a\" : 1}}x") {
      EXPECT_TRUE(ok);  // what follows the top-level value is not examined
      continue;
    }
    EXPECT_FALSE(ok) << text;
    EXPECT_TRUE(tree.empty()) << text;
  }
  // Nesting is bounded instead of running out of stack.
  CoreAttributes tree;
  // What counts is that the call returns at all: a reader that recursed once for each of the
  // 100,000 brackets could exhaust the stack.
  EXPECT_FALSE(readDocument(std::string(100000, '['), tree, kCoreJson));
  // An object around 200 arrays makes 201 levels, which the bound must still let through.
  std::string deep = "{\"a\":" + std::string(200, '[') + std::string(200, ']') + "}";
  EXPECT_TRUE(readDocument(deep, tree, kCoreJson));
}

// The flag isInteger selects which of the two values is compared, and the type itself is checked
// as well.
struct NumberCase {
  std::string text;
  bool isInteger;
  int64_t integer;
  double real;
};

TEST(CoreJsonReader, Numbers) {
  const double inf = std::numeric_limits<double>::infinity();
  // This is 1e-331, too small for a double. With e5 it is 1e-326 and still becomes zero, but with
  // e332 it is exactly 10, so the exponent must be applied before the number is rounded to zero.
  const std::string tinyFraction = "0." + std::string(330, '0') + "1";
  // This is 1e400, too large for a double, and e-5 only brings it down to 1e395.
  const std::string hugeInteger = "1" + std::string(400, '0');
  // A whole number stays an integer as long as it fits into 64 bits: 9223372036854775807 does, and
  // one more becomes a float. A point or an exponent also makes a float, even in 1e2 or with no
  // digits after it.
  const NumberCase cases[] = {
      {"12", true, 12, 0},
      {"-7", true, -7, 0},
      {"9223372036854775807", true, INT64_MAX, 0},
      {"-9223372036854775808", true, INT64_MIN, 0},
      {"9223372036854775808", false, 0, 9223372036854775808.0},
      {"123456789012345678901234567890", false, 0, 1.2345678901234568e29},
      {"1.", false, 0, 1.0},
      {"1e", false, 0, 1.0},
      {"1e+", false, 0, 1.0},
      {"1e2", false, 0, 100.0},
      {"1 .5", false, 0, 1.5},
      {"-2.5E-1", false, 0, -0.25},
      {"3e-1", false, 0, 0.3},
      {"0.1000000000000000055511151231257827021181583404541", false, 0, 0.1},
      {"1e400", false, 0, inf},
      {"-1e400", false, 0, -inf},
      {"1e-400", false, 0, 0.0},
      {"1e999999999999999999", false, 0, inf},  // converted at once, not by a loop over the exponent
      {"0e999999999999999999", false, 0, 0.0},
      {tinyFraction, false, 0, 0.0},            // below the smallest double: zero, however it is written
      {"-" + tinyFraction, false, 0, -0.0},
      {tinyFraction + "e5", false, 0, 0.0},
      {tinyFraction + "e332", false, 0, 10.0},
      {hugeInteger + "e-5", false, 0, inf},   // above the largest: infinity
      {hugeInteger + ".5", false, 0, inf},
  };
  for (const NumberCase& c : cases) {
    CoreAttributes tree;
    // A number alone is no document, so each one is wrapped in an array.
    ASSERT_TRUE(readDocument(std::string("[") + c.text + "]", tree, kCoreJson)) << c.text;
    CoreAttributeValue* value = tree.at(0)->getArray()->at(0);
    if (c.isInteger) {
      ASSERT_EQ(value->type(), CoreAttributeValue::kInteger) << c.text;
      EXPECT_EQ(value->getInteger(), c.integer) << c.text;
    } else {
      ASSERT_EQ(value->type(), CoreAttributeValue::kFloat) << c.text;
      EXPECT_EQ(value->getFloat(), c.real) << c.text;
    }
  }
}

TEST(CoreJsonReader, StringEscapes) {
  struct Case {
    const char* json;
    std::string text;
  };
  // For the pair, d83d gives 3D as its upper ten bits and de00 gives 200 as its lower ten, so the
  // code point is 10000 + F400 + 200 = 1F600, all in hex. After a lone half, the next escape is
  // still read on its own.
  const Case cases[] = {
      {"\\u00e9", "\xC3\xA9"},
      {"\\u00E9\\u20AC", "\xC3\xA9\xE2\x82\xAC"},
      {"a\\qb", "ab"},  // an unknown escape drops both characters
      {"\\\"\\\\\\/\\'\\b\\f\\n\\r\\t", "\"\\/'\b\f\n\r\t"},
      {"\\ud83d\\ude00", "\xF0\x9F\x98\x80"},        // a surrogate pair is one code point
      {"\\ud83dx", "\xEF\xBF\xBDx"},                 // a lone half becomes the replacement character
      {"\\ude00", "\xEF\xBF\xBD"},
      {"\\ud83d\\n", "\xEF\xBF\xBD\n"},
      {"\\ud83d\\u0041", "\xEF\xBF\xBD" "A"},
      {"a\\u0000b", std::string("a\0b", 3)},         // NUL does not cut the text
      {"it's", "it's"},
  };
  for (const Case& c : cases) {
    CoreAttributes tree;
    ASSERT_TRUE(readDocument(std::string("{\"s\": \"") + c.json + "\"}", tree, kCoreJson)) << c.json;
    EXPECT_EQ(tree.getString("s"), c.text) << c.json;
  }
}

// Joins position and message into one string, so a case can name both in a single literal.
class RecordingSink : public CoreParseErrorSink {
public:
  void report(int64_t position, const char* message) override { reports.push_back(std::to_string(position) + ":" + message); }
  std::vector<std::string> reports;
};

TEST(CoreJsonReader, ReportsWhereAndWhy) {
  struct Case {
    const char* text;
    const char* report;
  };
  // Positions count bytes from 0: in the second text the digit that stands where the colon belongs
  // is byte 5.
  const Case cases[] = {
      {"x", "0:Object or array expected. Btw, UTF-8 BOM is unsupported."},
      {"{\"a\" 1}", "5:\":\" expected for key."},
      {"{\"a\": 1, 2}", "9:Expected \" after \",\"."},
      {"[1, ]", "4:Expected value after \",\"."},
      {"{\"a\": \"\\u12\"}", "11:4 hex digits expected after \\u."},
      {"{\"a\": /x 1}", "7:Invalid start of comment: // or /* expected."},
  };
  for (const Case& c : cases) {
    CoreMemoryStream stream(c.text, int32_t(std::strlen(c.text)));
    CoreNullDocumentHandler handler;
    RecordingSink sink;
    CoreJsonReader(stream, handler, &sink, false).parse();
    // The expected report only has to be among those received, so the reader may add others for
    // the same text.
    EXPECT_NE(std::find(sink.reports.begin(), sink.reports.end(), c.report), sink.reports.end()) << c.text;
  }
}

// Covers the layouts the writer has to tell apart: a whole and a fractional float, an array of
// mixed elements, an empty text and an empty object. The tree must be empty at the start, since
// the members are appended in a fixed order.
CoreAttributes& sampleTree(CoreAttributes& tree) {
  tree.setString("id", "SubscriptionReply");
  tree.setInteger("n", -3);
  CoreAttributes* object = tree.append("o")->makeObject();
  object->setFloat("f", 2.0);
  object->setFloat("g", 0.5);
  CoreAttributeQueue* array = tree.append("a")->makeArray();
  array->append()->setInteger(1);
  array->append()->setString("");
  array->append()->makeObject()->setString("k", "v");
  tree.append("e")->makeObject();
  return tree;
}

TEST(CoreJsonWriter, PrettyAndCompactLayout) {
  CoreAttributes tree;
  sampleTree(tree);
  EXPECT_EQ(writeDocument(tree, kCoreJson, CoreDocumentWriter::kCompact),
            "{\"id\": \"SubscriptionReply\",\"n\": -3,\"o\": {\"f\": 2.0,\"g\": 0.5},"
            "\"a\": [1,\"\",{\"k\": \"v\"}],\"e\": {}}");
  // Pins the default layout byte for byte: CRLF line ends, one tab per level, and containers that
  // open on the line after their name. The empty object still gets an empty line between its
  // braces, and the text inside the array starts without tabs.
  EXPECT_EQ(writeDocument(tree, kCoreJson),
            "{\r\n"
            "\t\"id\": \"SubscriptionReply\",\r\n"
            "\t\"n\": -3,\r\n"
            "\t\"o\": \r\n"
            "\t{\r\n"
            "\t\t\"f\": 2.0,\r\n"
            "\t\t\"g\": 0.5\r\n"
            "\t},\r\n"
            "\t\"a\": \r\n"
            "\t[\r\n"
            "\t\t1,\r\n"
            "\"\",\r\n"
            "\t\t{\r\n"
            "\t\t\t\"k\": \"v\"\r\n"
            "\t\t}\r\n"
            "\t],\r\n"
            "\t\"e\": \r\n"
            "\t{\r\n"
            "\r\n"
            "\t}\r\n"
            "}");
}

TEST(CoreJsonWriter, NumbersAndTextsReadBackAsWritten) {
  struct Case {
    double value;
    const char* text;
  };
  // A whole float keeps its ".0", or it would read back as an integer. The long form of 0.1 is the
  // exact value of the nearest double, so reading it returns the same double. JSON has no NaN or
  // infinity, so they become null.
  const Case cases[] = {
      {2.0, "2.0"},
      {-0.0, "-0.0"},
      {1e20, "100000000000000000000.0"},
      {0.1, "0.1000000000000000055511151231257827021181583404541"},
      {-1.25, "-1.25"},
      {std::nan(""), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
  };
  for (const Case& c : cases) {
    CoreAttributes tree;
    tree.setFloat("v", c.value);
    std::string json = writeDocument(tree, kCoreJson, CoreDocumentWriter::kCompact);
    EXPECT_EQ(json, std::string("{\"v\": ") + c.text + "}");
    CoreAttributes back;
    ASSERT_TRUE(readDocument(json, back, kCoreJson)) << json;
    if (std::isfinite(c.value)) {
      // The default of 99 is none of the expected values, so a missing member can't pass as a
      // match.
      EXPECT_EQ(back.getFloat("v", 99), c.value) << json;
    } else {
      EXPECT_EQ(back.find("v"), nullptr);  // null members are dropped
    }
  }

  CoreAttributes texts;
  // The length is given because the text contains a NUL, at which a plain literal would end.
  std::string awkward("q\"b\\s\b\t\n\f\r\x01\x1F\0end\xC3\xA9", 18);
  texts.setString("t\"k", awkward);
  std::string json = writeDocument(texts, kCoreJson, CoreDocumentWriter::kCompact);
  EXPECT_EQ(json, "{\"t\\\"k\": \"q\\\"b\\\\s\\b\\t\\n\\f\\r\\u0001\\u001f\\u0000end\xC3\xA9\"}");
  CoreAttributes back;
  ASSERT_TRUE(readDocument(json, back, kCoreJson));
  EXPECT_EQ(back.getString("t\"k"), awkward);
}

TEST(CoreJsonWriter, AShortStreamFailsTheWrite) {
  CoreAttributes tree;
  tree.setString("long", std::string(10000, 'x'));
  // The document is the 10000 characters plus 17 bytes around them, so even 10005 is 12 bytes
  // short and fails only near the end.
  for (int32_t room : {0, 10, 4096, 10005}) {
    ShortStream stream(room);
    EXPECT_FALSE(CoreDocumentWriter(stream, kCoreJson).write(tree)) << room;
  }
  ShortStream roomy(20000);
  EXPECT_TRUE(CoreDocumentWriter(roomy, kCoreJson).write(tree));
}

// Readers of our peers refuse a document that is not UTF-8 as a whole, so
// bytes that form no character are written as U+FFFD, one for each maximal
// piece that could not be completed; whole characters pass unchanged.
TEST(CoreJsonWriter, TextThatIsNotUtf8IsWrittenWithReplacementCharacters) {
  const std::string bad = "\xEF\xBF\xBD";
  struct Case {
    std::string text;
    std::string written;
  };
  // E2 82 could have become a character, so the two bytes together give one replacement. In E0 80
  // 80 the second byte is already out of range, so each byte gives its own. The literal before "A"
  // is split because the hex escape would otherwise take the A as another digit.
  const Case cases[] = {
      {"caf\xE9", "caf" + bad},                                     // Latin-1
      {"\xE9t\xE9\xE9", bad + "t" + bad + bad},
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},  // whole characters
      {"\xE2\x82", bad},                                            // cut at the end
      {"\xE2\x82" "A", bad + "A"},                                  // cut before another character
      {"\xF0\x9F\x98" "\xC3\xA9", bad + "\xC3\xA9"},
      {"\x80\xBF", bad + bad},                                      // continuation bytes alone
      {"\xC0\xAF", bad + bad},                                      // overlong
      {"\xE0\x80\x80", bad + bad + bad},
      {"\xED\xA0\x80", bad + bad + bad},                            // an encoded surrogate
      {"\xF4\x90\x80\x80", bad + bad + bad + bad},                  // beyond U+10FFFF
      {"\xF5\xFF", bad + bad},
  };
  for (const Case& c : cases) {
    CoreAttributes tree;
    // The longest case has nine bytes, well below the 31 at which names are cut, so the name keeps
    // the same bytes as the text.
    tree.setString(c.text, c.text);  // names and texts alike
    EXPECT_EQ(writeDocument(tree, kCoreJson, CoreDocumentWriter::kCompact),
              "{\"" + c.written + "\": \"" + c.written + "\"}")
        << c.text;
  }
}

}  // namespace
