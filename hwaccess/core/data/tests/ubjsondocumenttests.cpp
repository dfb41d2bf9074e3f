/*
 * Tests the UBJSON writer and reader byte by byte, then checks that JSON and UBJSON carry the same
 * attribute tree. Expected documents are assembled by hand with bytes, so a change in the markers
 * or their order shows up at once. Most tests write or read through writeDocument and
 * readDocument; the damaged documents are also parsed directly by CoreUbjsonReader, with a
 * RecordingSink to catch the error text. A failed read must leave the tree empty, and a document
 * over the value budget must be refused before any attribute is created, which CountingAllocator
 * makes visible.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/data/coreattributequeue.h"
#include "core/data/coredocumenthandler.h"
#include "core/data/coreubjsonreader.h"
#include "documenthelpers.h"

namespace {

// Takes int values so that bytes from 0x80 up can be listed without narrowing errors, and zero
// bytes stay in the string where a plain literal would end.
std::string bytes(std::initializer_list<int> values) {
  std::string text;
  for (int value : values) text += char(value);
  return text;
}

TEST(CoreUbjsonWriter, IntegersTakeTheSmallestMarker) {
  struct Case {
    int64_t value;
    std::string encoded;
  };
  // The cases sit on the edges of each range: 127 still fits the signed byte 'i', 200 needs the
  // unsigned 'U', 256 needs the 16-bit 'I' and 40000 the 32-bit 'l'. The lowest 32-bit value,
  // -2147483648, already goes out as 'L'. Numbers are big-endian, so 256 becomes 01 00.
  const Case cases[] = {
      {127, bytes({'i', 0x7F})},
      {-128, bytes({'i', 0x80})},
      {200, bytes({'U', 0xC8})},
      {255, bytes({'U', 0xFF})},
      {256, bytes({'I', 0x01, 0x00})},
      {-129, bytes({'I', 0xFF, 0x7F})},
      {-200, bytes({'I', 0xFF, 0x38})},
      {40000, bytes({'l', 0x00, 0x00, 0x9C, 0x40})},
      {-2147483647, bytes({'l', 0x80, 0x00, 0x00, 0x01})},
      {-2147483648LL, bytes({'L', 0xFF, 0xFF, 0xFF, 0xFF, 0x80, 0x00, 0x00, 0x00})},
      {INT64_MAX, bytes({'L', 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})},
  };
  for (const Case& c : cases) {
    CoreAttributes tree;
    tree.setInteger("a", c.value);
    std::string document = writeDocument(tree, kCoreUbjson);
    // A member name is written as a length and its characters, without the 'S' marker that a
    // string value gets.
    EXPECT_EQ(document, "{" + bytes({'i', 1}) + "a" + c.encoded + "}") << c.value;
    CoreAttributes back;
    ASSERT_TRUE(readDocument(document, back, kCoreUbjson));
    EXPECT_EQ(back.getInteger("a"), c.value);
  }
}

TEST(CoreUbjsonWriter, GoldenDocument) {
  CoreAttributes tree;
  tree.setString("id", "Sync");
  tree.setFloat("f", 0.1);
  CoreAttributeQueue* array = tree.append("a")->makeArray();
  array->append()->setString("");
  array->append()->makeObject();
  // The name is 200 characters long but the writer keeps the first 31, as the expected bytes show.
  tree.append(std::string(200, 'n'));  // empty value: null
  std::string expected = "{" + bytes({'i', 2}) + "id" + "S" + bytes({'i', 4}) + "Sync" +  //
                         bytes({'i', 1}) + "f" + bytes({'d', 0x3D, 0xCC, 0xCC, 0xCD}) +   //
                         bytes({'i', 1}) + "a" + "[" + "S" + bytes({'i', 0}) + "{}" + "]" +
                         bytes({'i', 31}) + std::string(31, 'n') + "Z" + "}";
  EXPECT_EQ(writeDocument(tree, kCoreUbjson), expected);

  CoreAttributes back;
  ASSERT_TRUE(readDocument(expected, back, kCoreUbjson));
  EXPECT_EQ(back.getString("id"), "Sync");
  EXPECT_EQ(back.getFloat("f"), double(0.1f));  // documents carry 32-bit floats
  EXPECT_EQ(back.getArray("a")->count(), 2);
  EXPECT_EQ(back.count(), 3);  // the null member is dropped
}

TEST(CoreUbjsonReader, AcceptedForms) {
  CoreAttributes tree;
  // Names with and without the string marker, no-op markers anywhere a
  // marker is read, every scalar kind.
  std::string document = "N{" + bytes({'S', 'i', 1}) + "a" + "N" + bytes({'C', 'x'}) +          //
                         bytes({'U', 1}) + "b" + "T" + bytes({'i', 1}) + "c" + "F" +            //
                         bytes({'i', 1}) + "d" + bytes({'D', 0x3F, 0xF8, 0, 0, 0, 0, 0, 0}) +  //
                         bytes({'i', 1}) + "e" + bytes({'U', 0xFE}) + "N}";
  ASSERT_TRUE(readDocument(document, tree, kCoreUbjson));
  EXPECT_EQ(tree.getString("a"), "x");
  EXPECT_EQ(tree.getInteger("b"), 1);
  // The default of -1 tells a stored false, read as 0, from a missing member.
  EXPECT_EQ(tree.getInteger("c", -1), 0);
  EXPECT_EQ(tree.getFloat("d"), 1.5);
  EXPECT_EQ(tree.getInteger("e"), 254);  // 'U' is unsigned

  // The tree still holds the five members read above. Finding the array at index 0 shows that a
  // second read replaces them instead of adding to them.
  ASSERT_TRUE(readDocument("[" + bytes({'i', 5}) + "[]]", tree, kCoreUbjson));
  EXPECT_EQ(tree.at(0)->getArray()->count(), 2);
}

class RecordingSink : public CoreParseErrorSink {
public:
  // Copies the text into a string, so the message pointer need not stay valid after the call.
  void report(int64_t, const char* message) override { reports.emplace_back(message); }
  std::vector<std::string> reports;
};

TEST(CoreUbjsonReader, DamagedDocumentsFailSafely) {
  struct Case {
    std::string document;
    const char* report;  // null: fails without one
  };
  // Several lengths claim far more than is there: 0x3FFFFFFF with four bytes left must fail as too
  // short. 0xFF after 'i' is -1 and 0xFE is -2, both refused as lengths. The 100000 open brackets
  // must hit the nesting limit instead of using up the call stack.
  const Case cases[] = {
      {"NNNN", "Object or array expected."},
      {"", "Object or array expected."},
      {"[" + bytes({'S', 'l', 0x3F, 0xFF, 0xFF, 0xFF}) + "abc]", "String is shorter than expected."},
      {"[" + bytes({'S', 'i', 0xFF}) + "]", "Invalid string length."},
      {"[" + bytes({'S', 'L', 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}) + "]", "Invalid string length."},
      {"{" + bytes({'i', 0xFE}) + "ab" + "Z}", "Invalid string length."},
      {"{" + bytes({'i', 5}) + "ab", "String is shorter than expected."},
      {"[H]", "High-precision number (H) not supported."},
      {"[q]", "Invalid Type."},
      {"[" + bytes({'I', 0x01}), "Number is shorter than expected."},
      {"[" + bytes({'d', 0x01, 0x02}), "Number is shorter than expected."},
      {"{" + bytes({'i', 1}) + "a" + bytes({'i', 1}), nullptr},  // no closing brace
      {"[" + bytes({'i', 1}), nullptr},
      {"{" + bytes({'T'}) + "}", nullptr},  // a name whose length is not an integer
      {std::string(100000, '['), "Document nested too deeply."},
  };
  for (const Case& c : cases) {
    CoreAttributes tree;
    tree.setInteger("before", 1);
    EXPECT_FALSE(readDocument(c.document, tree, kCoreUbjson)) << testing::PrintToString(c.document.substr(0, 20));
    EXPECT_TRUE(tree.empty());
    if (c.report) {
      CoreMemoryStream stream(c.document.data(), int32_t(c.document.size()));
      CoreAttributes target;
      RecordingSink sink;
      // The second parse is run only for its error text, so the handler discards the content.
      CoreNullDocumentHandler ignore;
      EXPECT_FALSE(CoreUbjsonReader(stream, ignore, &sink).parse());
      ASSERT_FALSE(sink.reports.empty()) << c.report;
      // Only the last report is compared; earlier ones may precede it.
      EXPECT_EQ(sink.reports.back(), c.report);
    }
  }
}

TEST(CoreDocuments, JsonAndUbjsonCarryTheSameTree) {
  CoreAttributes tree;
  tree.setString("id", "Synchronize");
  tree.setInteger("big", 5000000000LL);
  tree.setFloat("half", 0.5);
  CoreAttributes* nested = tree.append("params")->makeObject();
  CoreAttributeQueue* list = nested->append("list")->makeArray();
  // Runs from -150000 to 149000 in steps of 1000, so the list mixes 32-bit and 16-bit numbers and
  // passes through 0 at index 150.
  for (int i = 0; i < 300; ++i) list->append()->setInteger(i * 1000 - 150000);
  nested->setString("long", std::string(5000, 'L'));

  for (int32_t format : {kCoreJson, kCoreUbjson, kCoreRelaxedJson}) {
    std::string document = writeDocument(tree, format);
    CoreAttributes back;
    ASSERT_TRUE(readDocument(document, back, format)) << format;
    // Comparing the rewritten text covers the whole tree, including member order, which the single
    // lookups below would miss.
    EXPECT_EQ(writeDocument(back, format), document) << format;
    EXPECT_EQ(back.getInteger("big"), 5000000000LL);
    EXPECT_EQ(back.getObject("params")->getArray("list")->at(299)->getInteger(), 149000);
    EXPECT_EQ(back.getObject("params")->getString("long").size(), 5000u);
  }
  ShortStream full(10);
  EXPECT_FALSE(CoreDocumentWriter(full, kCoreUbjson).write(tree));
}

TEST(CoreDocuments, EmptyNamesSurviveARoundTrip) {
  // A top-level array is kept as the member with the empty name; written
  // back it must still be a document the readers accept.
  for (int32_t format : {kCoreJson, kCoreUbjson}) {
    CoreAttributes tree;
    // The source is JSON in both rounds; only the format written and read back changes.
    ASSERT_TRUE(readDocument("[1, {\"\": 2}]", tree, kCoreJson));
    std::string document = writeDocument(tree, format, CoreDocumentWriter::kCompact);
    if (format == kCoreJson) {
      EXPECT_EQ(document, "{\"\": [1,{\"\": 2}]}");
    }
    CoreAttributes back;
    ASSERT_TRUE(readDocument(document, back, format)) << format;
    EXPECT_EQ(back.find("")->getArray()->at(1)->getObject()->getInteger(""), 2);
  }
}

// Hands out attributes from the library's allocator and counts them.
class CountingAllocator : public CoreAttributeAllocator {
public:
  CoreAttribute* createAttribute(std::string_view name, uint32_t flags) override {
    ++created;
    return coreDefaultAttributeAllocator().createAttribute(name, flags);
  }
  // Must go to the same allocator that made the attribute. The count is not lowered here, so
  // created is a total, not the number still alive.
  void destroyAttribute(CoreAttribute* attribute) override {
    coreDefaultAttributeAllocator().destroyAttribute(attribute);
  }
  int64_t created = 0;
};

// A document one member past the value budget (the root object counts as
// one) is refused before a single attribute is made; one at the budget is
// read whole, in either format.
TEST(CoreDocuments, ADocumentPastTheValueBudgetCostsNoNodes) {
  const int64_t budget = kCoreMaxDocumentValues;
  auto ubjsonMembers = [](int64_t count) {
    std::string text = "{";
    for (int64_t i = 0; i < count; ++i) text += "i\x01kT";
    return text + "}";
  };
  auto jsonMembers = [](int64_t count) {
    std::string text = "{";
    for (int64_t i = 0; i < count; ++i) text += i == 0 ? "\"\":1" : ",\"\":1";
    return text + "}";
  };
  struct Case {
    int32_t format;
    std::string document;
    bool accepted;
  };
  const Case cases[] = {
      {kCoreUbjson, ubjsonMembers(budget - 1), true},
      {kCoreUbjson, ubjsonMembers(budget), false},
      {kCoreJson, jsonMembers(budget), false},
  };
  for (const Case& c : cases) {
    // Declared before the tree so that it is destroyed after it, since the tree hands its
    // attributes back on destruction.
    CountingAllocator counting;
    CoreAttributes tree(counting);
    EXPECT_EQ(readDocument(c.document, tree, c.format), c.accepted) << c.document.size();
    // The root is the tree object itself and does not come from the allocator, so a document at
    // the budget creates budget - 1 attributes.
    EXPECT_EQ(counting.created, c.accepted ? budget - 1 : 0) << c.document.size();
    EXPECT_EQ(tree.count(), c.accepted ? budget - 1 : 0);
  }
}

}  // namespace
