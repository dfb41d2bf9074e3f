/*
 * Tests how XmlArchive turns attribute trees into XML and back. Most cases go through two helpers:
 * save() writes a tree into a memory stream and returns success and bytes, and load() feeds a
 * document string into a target tree. Results are compared as exact document text, as single
 * values, or as whole trees rewritten by canonicalTree(). Two small object classes stand for
 * objects that can be stored and objects that refuse. Tests that inject allocation failures switch
 * the process-wide test heap, so they must restore it before they assert anything.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <sstream>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/values/attribute.h"
#include "foundation/storage/attributequeue.h"
#include "foundation/storage/attributes.h"
#include "foundation/storage/memorystreamobject.h"
#include "foundation/object/storage.h"
#include "foundation/object/runtimeregistry.h"
#include "foundation/settings/xmlarchive.h"
#include "foundation/tests/failingheap.h"
#include "foundation/tests/foundationtesting.h"

namespace QEL {
namespace {

using FoundationTesting::intValue;
using FoundationTesting::textValue;

using FoundationTesting::bytesOf;

// Stored under a persistent name of its own, so documents name it "TestItem".
class XmlTestItem : public Object {
  QEL_DECLARE_CLASS(XmlTestItem)
 public:
  int64_t number = 0;

  // Fills the item from the attributes of its element. Returning false stands for an object that
  // rejects its data, which the archive has to survive by dropping that object alone.
  bool load(const Storage& storage) override {
    IAttributeList* list = storage.getAttributes();
    Variant value;
    // Presence is what counts, not the value, so a document can trigger the refusal with
    // refuse="1" or with any other text.
    if (list->contains("refuse")) {
      return false;
    }
    list->getAttribute(value, "n");
    // The value arrives typed by the archive, not as raw text. Anything but an integer, a missing
    // "n" included, becomes -1, so a test that expects a real number cannot pass by accident on
    // the default 0.
    number = value.valueType() == VariantRecord::kInt ? value.intValue : -1;
    return true;
  }
  bool save(const Storage& storage) const override {
    Variant value;
    // Written as an integer, so number 10 stands in the document as n="10" and load() gets an
    // integer back.
    value.setInt(number);
    return storage.getAttributes()->setAttribute("n", value, 0);
  }
};
QEL_DEFINE_CLASS(XmlTestItem, Object, "TestItem");

// An object whose save always fails, used to show that a failure deep in the tree reaches the
// caller of the archive.
class XmlUnsavable : public Object {
  QEL_DECLARE_CLASS(XmlUnsavable)
 public:
  bool save(const Storage&) const override { return false; }
};
QEL_DEFINE_CLASS(XmlUnsavable, Object, nullptr);

const std::string kMarker = "\xEF\xBF\xB9";  // U+FFF9 in UTF-8
// What an element that carries "x:id" declares when the root does not.
const std::string kPrefix = std::string("xmlns:x=\"") + XmlArchive::kNamespaceUri + "\"";



// Converts whatever type the value has to text and returns it as UTF-8 bytes, so integers and
// strings can be checked against the same kind of literal. The type is lost here, so callers that
// care about it compare valueType() separately.
std::string textOf(const Variant& value) {
  String text;
  value.toText(text);
  return MutableCString::fromString(text, kEncodingUtf8).str();
}

// A new item (one reference) holding the number.
XmlTestItem* makeItem(int64_t number) {
  auto* item = new XmlTestItem;
  item->number = number;
  return item;
}

// The outcome of one save. The document holds whatever bytes reached the stream, so after a failed
// save it can be incomplete and the tests look at ok first.
struct Saved {
  bool ok;
  std::string document;
};

// Writes the tree through a fresh archive and stream on each call, so no state carries over from
// one save to the next. Callers that need the archive's error text afterwards build the archive
// themselves.
Saved save(Attributes& tree, int32_t flags = 0, const char* root = "Root") {
  MemoryStreamObject stream;
  XmlArchive archive(stream.asByteStream(), flags);
  const bool ok = archive.saveAttributes(root, tree);
  return {ok, bytesOf(stream)};
}

// Reads the document into a target that may already hold entries. The result is the archive's own
// verdict; what happened to the target must be checked apart from it.
bool load(const std::string& document, Attributes& target, int32_t flags = 0, const char* root = "Root") {
  // The stream is built on a mutable pointer, which the const parameter cannot give. The copy is
  // declared before the stream and therefore outlives it.
  std::string bytes = document;
  MemoryStreamObject stream(bytes.data(), static_cast<int>(bytes.size()));
  XmlArchive archive(stream.asByteStream(), flags);
  return archive.loadAttributes(root, target);
}

// The tree as an XML document written with the prefix declared on the
// root: equal texts mean equal trees.
std::string canonicalTree(Attributes& tree) { return save(tree, XmlArchive::kNamespaceDeclaration).document; }

// Puts the XML declaration and its line break in front of the body, exactly as the archive writes
// them, so the result serves both as input and as the expected output of a save.
std::string xml(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + body;
}

// The nested Attributes or queue under the name (borrowed), or null.
template <class T>
T* objectAt(const Attributes& node, const char* name) {
  Variant value;
  // A missing entry and an entry of another type both end as null, so a caller needs one assertion
  // before it uses the pointer.
  if (!node.getAttribute(value, name) || value.valueType() != VariantRecord::kObject) {
    return nullptr;
  }
  return castObject<T>(value.object);
}

// Unpacks the queue under the name into plain values, in queue order. Without such a queue the
// list is empty, so a check of the size also catches an entry that is missing or is no queue.
std::vector<Variant> queueValues(const Attributes& node, const char* name) {
  std::vector<Variant> values;
  if (auto* queue = objectAt<AttributeQueue>(node, name)) {
    for (int index = 0; index < queue->count(); ++index) {
      values.push_back(castObject<Attribute>(queue->at(index)->asUnknown())->getValue());
    }
  }
  return values;
}

//------------------------------------------------------------------------------------------------

struct ValueCase {
  const char* name;
  Variant value;
  std::string written;  // the attribute as it stands in the document
  int typeRead;
  std::string textRead;
};

// Found by googletest through the namespace of the type; it makes a failing row show its name and
// XML instead of a dump of the struct's bytes.
void PrintTo(const ValueCase& c, std::ostream* os) { *os << c.name << ": " << c.written; }

class XmlArchiveValues : public testing::TestWithParam<ValueCase> {};

TEST_P(XmlArchiveValues, AttributeTextAndValueReadBack) {
  const ValueCase& c = GetParam();
  Attributes tree;
  tree.setAttribute(c.name, c.value, 0);
  const Saved saved = save(tree);
  ASSERT_TRUE(saved.ok);
  // Searching for the whole element, from "<Root " to "/>", also proves that nothing else was
  // written: no second attribute, no namespace declaration and no child.
  EXPECT_NE(saved.document.find("<Root " + c.written + "/>"), std::string::npos) << saved.document;

  Attributes loaded;
  ASSERT_TRUE(load(saved.document, loaded));
  Variant value;
  ASSERT_TRUE(loaded.getAttribute(value, c.name));
  EXPECT_EQ(value.valueType(), c.typeRead);
  EXPECT_EQ(textOf(value), c.textRead);
}

// The marker is needed where the number's own spelling differs from the text: "05" would return as
// 5 and "1.50" as 1.5, while "-7" survives as it is. The last row is one beyond the integers a
// double holds exactly (2 to the power 53, plus 1, negated), so a detour through floating point
// would change its final digit.
INSTANTIATE_TEST_SUITE_P(
    Mapping, XmlArchiveValues,
    testing::Values(
        // An integer and a text that reads as the same integer: no marker, both read back as the integer.
        ValueCase{"a", intValue(5), "a=\"5\"", VariantRecord::kInt, "5"},
        ValueCase{"b", textValue("5"), "b=\"5\"", VariantRecord::kInt, "5"},
        // Texts that would read back as a different value keep their type through the marker.
        ValueCase{"c", textValue("05"), "c=\"" + kMarker + "05\"", VariantRecord::kString, "05"},
        ValueCase{"d", textValue("1.50"), "d=\"" + kMarker + "1.50\"", VariantRecord::kString, "1.50"},
        ValueCase{"e", textValue("-7"), "e=\"-7\"", VariantRecord::kInt, "-7"},
        ValueCase{"f", textValue("hello world"), "f=\"hello world\"", VariantRecord::kString, "hello world"},
        ValueCase{"g", textValue(""), "g=\"\"", VariantRecord::kString, ""},
        ValueCase{"h", textValue("a<b&\"c\""), "h=\"a&lt;b&amp;&quot;c&quot;\"", VariantRecord::kString,
                  "a<b&\"c\""},
        // A text that itself starts with the marker is marked again, or reading would strip it.
        ValueCase{"i", textValue("\xEF\xBF\xB9x"), "i=\"" + kMarker + kMarker + "x\"", VariantRecord::kString,
                  kMarker + "x"},
        ValueCase{"j", intValue(-9007199254740993), "j=\"-9007199254740993\"", VariantRecord::kInt,
                  "-9007199254740993"}));

TEST(XmlArchive, DoubleKeepsItsValue) {
  Attributes tree;
  Variant value;
  // 2.5 has an exact binary form, so the comparison below can ask for equality without a
  // tolerance.
  value.setFloat(2.5);
  tree.setAttribute("x", value, 0);
  Attributes loaded;
  ASSERT_TRUE(load(save(tree).document, loaded));
  Variant read;
  ASSERT_TRUE(loaded.getAttribute(read, "x"));
  ASSERT_EQ(read.valueType(), VariantRecord::kFloat);
  EXPECT_EQ(read.floatValue, 2.5);
}

TEST(XmlArchive, NamedQueueIsAListOfDataElements) {
  Attributes tree;
  // Two calls under one name build one entry, a queue with two items. That is why the loaded tree
  // below counts 1 and not 2.
  tree.queueAttribute("items", intValue(1), 0);
  tree.queueAttribute("items", intValue(2), 0);
  const Saved saved = save(tree);
  ASSERT_TRUE(saved.ok);
  // Queued values have no names of their own, so each becomes a "Data" element, while the name of
  // the queue moves to the x:id of the "List" around them.
  EXPECT_EQ(saved.document, xml("<Root>\n"
                                "  <List " + kPrefix + " x:id=\"items\">\n"
                                "    <Data value=\"1\"/>\n"
                                "    <Data value=\"2\"/>\n"
                                "  </List>\n"
                                "</Root>\n"));

  Attributes loaded;
  ASSERT_TRUE(load(saved.document, loaded));
  EXPECT_EQ(loaded.countAttributes(), 1);
  const std::vector<Variant> values = queueValues(loaded, "items");
  ASSERT_EQ(values.size(), 2u);
  EXPECT_EQ(values[0].valueType(), VariantRecord::kInt);
  EXPECT_EQ(values[0].intValue, 1);
  EXPECT_EQ(values[1].intValue, 2);
}

// Queued texts keep their form through the same marker that attributes use;
// numbers queued as numbers come back as numbers.
TEST(XmlArchive, QueuedValuesComeBackAsTheyWent) {
  // The first four look like numbers but are not spelled as a number would be written back; "007"
  // would return as 7. The fifth begins with the marker itself, "x" and the empty text are no
  // numbers, and "5" is the one entry expected to change its type.
  const char* const texts[] = {"1.10", "007", "1e3", "-0", "\xEF\xBF\xB9x", "x", "", "5"};
  Attributes tree;
  for (const char* text : texts) {
    tree.queueAttribute("items", textValue(text), 0);
  }
  // Queued last and as a real integer, so it can be told from the texts: it is the extra value in
  // the size check and the one read through back().
  tree.queueAttribute("items", intValue(7), 0);
  const Saved saved = save(tree);
  ASSERT_TRUE(saved.ok);
  EXPECT_NE(saved.document.find("<Data value=\"" + kMarker + "007\"/>"), std::string::npos) << saved.document;
  Attributes loaded;
  ASSERT_TRUE(load(saved.document, loaded));
  const std::vector<Variant> values = queueValues(loaded, "items");
  ASSERT_EQ(values.size(), std::size(texts) + 1);
  for (size_t index = 0; index < std::size(texts); ++index) {
    // "5" reads back as the number it spells, as an attribute does.
    const int type = std::string(texts[index]) == "5" ? VariantRecord::kInt : VariantRecord::kString;
    // The type is checked as well as the text, because textOf() gives "5" for the integer and for
    // the string alike.
    EXPECT_EQ(values[index].valueType(), type) << texts[index];
    EXPECT_EQ(textOf(values[index]), texts[index]);
  }
  EXPECT_EQ(values.back().valueType(), VariantRecord::kInt);
  EXPECT_EQ(values.back().intValue, 7);
}

TEST(XmlArchive, EmptyQueueWritesNothing) {
  Attributes tree;
  auto* queue = new AttributeQueue;
  tree.setObjectAttribute("items", queue);
  tree.setAttribute("a", intValue(1), 0);
  const Saved saved = save(tree);
  ASSERT_TRUE(saved.ok);
  // The queue leaves no "List" element behind, yet the root is written with separate start and end
  // tags instead of the short form that a root with attributes alone gets.
  EXPECT_EQ(saved.document, xml("<Root a=\"1\">\n</Root>\n"));
}

TEST(XmlArchive, UnnamedQueueOfObjectsStandsDirectlyInTheParent) {
  Attributes tree;
  // The item comes with one reference, and kAdopt hands it to the queue, so the test has nothing
  // to release. With the empty name there is no x:id to write and no "List" to carry one.
  tree.queueObject("", makeItem(10), AttributeFlags::kAdopt);
  tree.queueObject("", makeItem(20), AttributeFlags::kAdopt);
  const Saved saved = save(tree);
  ASSERT_TRUE(saved.ok);
  EXPECT_EQ(saved.document, xml("<Root>\n"
                                "  <TestItem n=\"10\"/>\n"
                                "  <TestItem n=\"20\"/>\n"
                                "</Root>\n"));

  Attributes loaded;
  ASSERT_TRUE(load(saved.document, loaded));
  // Elements without an x:id are collected, in document order, in the queue under the empty name,
  // which is how the unnamed queue finds its way back.
  const std::vector<Variant> values = queueValues(loaded, "");
  ASSERT_EQ(values.size(), 2u);
  auto* first = castObject<XmlTestItem>(values[0].object);
  auto* second = castObject<XmlTestItem>(values[1].object);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(first->number, 10);
  EXPECT_EQ(second->number, 20);
}

TEST(XmlArchive, NamedQueueOfObjectsAndValues) {
  Attributes tree;
  // Object and value share one queue. Each is written in its own form, the object under its class
  // name and the text as "Data", and their order must survive.
  tree.queueObject("mixed", makeItem(3), AttributeFlags::kAdopt);
  tree.queueAttribute("mixed", textValue("t"), 0);
  const Saved saved = save(tree);
  ASSERT_TRUE(saved.ok);
  EXPECT_EQ(saved.document, xml("<Root>\n"
                                "  <List " + kPrefix + " x:id=\"mixed\">\n"
                                "    <TestItem n=\"3\"/>\n"
                                "    <Data value=\"t\"/>\n"
                                "  </List>\n"
                                "</Root>\n"));
  Attributes loaded;
  ASSERT_TRUE(load(saved.document, loaded));
  const std::vector<Variant> values = queueValues(loaded, "mixed");
  ASSERT_EQ(values.size(), 2u);
  ASSERT_NE(castObject<XmlTestItem>(values[0].object), nullptr);
  EXPECT_EQ(castObject<XmlTestItem>(values[0].object)->number, 3);
  EXPECT_EQ(textOf(values[1]), "t");
}

TEST(XmlArchive, NestedAttributesUnderItsName) {
  Attributes tree;
  auto* child = new Attributes;
  child->setAttribute("c", textValue("text"), 0);
  child->setObjectAttribute("item", makeItem(4));
  tree.setObjectAttribute("child", child);
  // Set after the child but expected in the root's start tag, because XML attributes have to stand
  // before any nested element. The order of plain values against objects is therefore not kept in
  // the document.
  tree.setAttribute("after", intValue(1), 0);
  const Saved saved = save(tree);
  ASSERT_TRUE(saved.ok);
  EXPECT_EQ(saved.document, xml("<Root after=\"1\">\n"
                                "  <Attributes " + kPrefix + " x:id=\"child\" c=\"text\">\n"
                                "    <TestItem " + kPrefix + " x:id=\"item\" n=\"4\"/>\n"
                                "  </Attributes>\n"
                                "</Root>\n"));

  Attributes loaded;
  ASSERT_TRUE(load(saved.document, loaded));
  auto* readChild = objectAt<Attributes>(loaded, "child");
  ASSERT_NE(readChild, nullptr);
  EXPECT_TRUE(readChild->isClass(Attributes::metaClass));
  EXPECT_EQ(readChild->getCString("c"), "text");
  // The x:id is used up as the name under which the parent stores the element; it must not show up
  // again as a value inside the child.
  EXPECT_FALSE(readChild->contains("x:id"));
  EXPECT_EQ(readChild->countAttributes(), 2) << "the declaration is markup, no value";
  auto* item = objectAt<XmlTestItem>(*readChild, "item");
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->number, 4);
}

TEST(XmlArchive, NamespaceDeclarationOnlyOnTheRoot) {
  Attributes tree;
  tree.setObjectAttribute("child", new Attributes);
  const Saved saved = save(tree, XmlArchive::kNamespaceDeclaration);
  ASSERT_TRUE(saved.ok);
  const std::string declaration = std::string("xmlns:x=\"") + XmlArchive::kNamespaceUri + "\"";
  // With the prefix declared on the root, the child uses x:id without repeating the declaration.
  EXPECT_EQ(saved.document, xml("<Root " + declaration + ">\n  <Attributes x:id=\"child\"/>\n</Root>\n"));

  // Read back, the declaration is an ordinary value of the root.
  Attributes loaded;
  ASSERT_TRUE(load(saved.document, loaded));
  EXPECT_EQ(loaded.getCString("xmlns:x"), XmlArchive::kNamespaceUri);
}

// A prefix used undeclared makes the document unreadable to any reader
// that knows namespaces.
TEST(XmlArchive, WithoutTheFlagEveryElementThatUsesThePrefixDeclaresIt) {
  Attributes tree;
  auto* child = new Attributes;
  // Gives a named list inside a named child, so the prefix is needed at two depths, and the nested
  // one must not rely on its parent's declaration.
  child->queueAttribute("inner", intValue(1), 0);
  tree.setObjectAttribute("child", child);
  tree.queueObject("", makeItem(2), AttributeFlags::kAdopt);
  const Saved saved = save(tree);
  ASSERT_TRUE(saved.ok);
  // The check goes line by line, which works because the writer puts each start tag on a line of
  // its own: a line with an x:id must hold the declaration, any other line must not.
  std::istringstream lines(saved.document);
  int uses = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.find("x:id=") != std::string::npos) {
      ++uses;
      EXPECT_NE(line.find(kPrefix), std::string::npos) << line;
    } else {
      EXPECT_EQ(line.find("xmlns:x"), std::string::npos) << "declared only where used: " << line;
    }
  }
  // The two uses are "child" and "inner"; the item in the unnamed queue has no id. The count also
  // keeps the loop from passing when no id was written at all.
  EXPECT_EQ(uses, 2);

  Attributes loaded;
  ASSERT_TRUE(load(saved.document, loaded));
  // Both trees are written with the same flags and compared as text, which covers types, names and
  // nesting in one step.
  EXPECT_EQ(canonicalTree(loaded), canonicalTree(tree));
}

TEST(XmlArchive, ReadingIntoAFilledTargetKeepsWhatTheDocumentDoesNotName) {
  Attributes target;
  target.setAttribute("kept", intValue(1), 0);
  target.setAttribute("replaced", intValue(2), 0);
  // Loading merges: "replaced" goes from 2 to 3, "added" is new, and "kept" stays because the
  // document does not mention it.
  ASSERT_TRUE(load(xml("<Root replaced=\"3\" added=\"4\"/>"), target));
  EXPECT_EQ(target.getInt("kept"), 1);
  EXPECT_EQ(target.getInt("replaced"), 3);
  EXPECT_EQ(target.getInt("added"), 4);
}

TEST(XmlArchive, UnknownClassesAndRefusedLoadsAreDropped) {
  // "Container" has to be a registered class, or its element would merely repeat the "NoSuchClass"
  // case. With this ensured, it stands for a class that is known but yields no object from a
  // document.
  ASSERT_NE(RuntimeRegistry::instance().getClassRegistry().findClass("Container"), nullptr);
  Attributes loaded;
  // The load as a whole still reports success: a child that cannot be made is left out, and the
  // sibling after it is read as usual.
  ASSERT_TRUE(load(xml("<Root>"
                       "<NoSuchClass x:id=\"a\"/>"
                       "<Container x:id=\"d\"/>"
                       "<TestItem x:id=\"b\" refuse=\"1\"/>"
                       "<TestItem x:id=\"c\" n=\"5\"/>"
                       "</Root>"),
                   loaded));
  EXPECT_FALSE(loaded.contains("a"));
  EXPECT_FALSE(loaded.contains("b"));
  EXPECT_FALSE(loaded.contains("d")) << "a class that cannot be made from a document is dropped";
  ASSERT_NE(objectAt<XmlTestItem>(loaded, "c"), nullptr);
  EXPECT_EQ(objectAt<XmlTestItem>(loaded, "c")->number, 5);
}

TEST(XmlArchive, WrongRootLoadsNothing) {
  // Both flag values must behave alike. The name of the root is tested before anything is taken
  // over, so there is no partial tree for the tolerant flag to keep.
  for (const int32_t flags : {0, int32_t(XmlArchive::kKeepPartialDocument)}) {
    Attributes target;
    target.setAttribute("old", intValue(1), 0);
    EXPECT_FALSE(load(xml("<Other a=\"1\"><TestItem x:id=\"b\"/></Other>"), target, flags)) << flags;
    EXPECT_EQ(target.countAttributes(), 1) << flags;
    EXPECT_EQ(target.getInt("old"), 1) << flags;
  }
}

// A broken document is an error whatever the flags; the tolerant flag only
// decides whether what was read before the error stays.
TEST(XmlArchive, ParseErrorFailsAndTheTolerantFlagKeepsThePartialTree) {
  // "item" is complete when the input ends, while "open" and the root are not. That gives the
  // tolerant load one object to keep and one to leave out.
  const std::string broken = xml("<Root a=\"1\"><TestItem x:id=\"item\" n=\"2\"/><Attributes x:id=\"open\">");

  Attributes strict;
  strict.setAttribute("old", intValue(7), 0);
  // The document also sets "a", to 1. Finding 0 after the failed load shows that existing values
  // were not overwritten on the way to the error.
  strict.setAttribute("a", intValue(0), 0);
  EXPECT_FALSE(load(broken, strict));
  EXPECT_EQ(strict.countAttributes(), 2);
  EXPECT_EQ(strict.getInt("old"), 7);
  EXPECT_EQ(strict.getInt("a"), 0);

  Attributes tolerant;
  tolerant.setAttribute("old", intValue(7), 0);
  // The same input still returns false here; what differs is the target, which now has a=1 and the
  // item beside its old entry.
  EXPECT_FALSE(load(broken, tolerant, XmlArchive::kKeepPartialDocument));
  EXPECT_EQ(tolerant.getInt("old"), 7);
  EXPECT_EQ(tolerant.getInt("a"), 1);
  ASSERT_NE(objectAt<XmlTestItem>(tolerant, "item"), nullptr);
  EXPECT_EQ(objectAt<XmlTestItem>(tolerant, "item")->number, 2);
  EXPECT_FALSE(tolerant.contains("open")) << "an element that never closed is not placed";
}

TEST(XmlArchive, GarbageAndEmptyInputFail) {
  // In order: no input, text without markup, a start tag that never ends, an end tag of another
  // name, and control bytes. The last needs its explicit length of 3, because a string built from
  // a literal that begins with a zero byte would otherwise be empty.
  for (const std::string& input : {std::string(), std::string("not xml"), std::string("<Root"),
                                  std::string("<Root></Other>"), std::string("\0\1\2", 3)}) {
    Attributes target;
    EXPECT_FALSE(load(input, target)) << input;
    EXPECT_TRUE(target.isEmpty());
  }
}

// The parser copies what it reads into a buffer of its own; a document in
// memory reaches it in pieces, as a file does, so that loading never needs
// a second block the size of the document (nor fails for lack of one).
TEST(XmlArchive, MemoryStreamLoadsWithoutABlockTheSizeOfTheDocument) {
  std::string document = xml("<Root>");
  // Each element takes 128 to 132 bytes, depending on the digits of its number, so 20000 of them
  // come to more than 2.5 million bytes.
  constexpr int kItems = 20000;
  for (int item = 0; item < kItems; ++item) {
    document += "<Attributes x:id=\"e" + std::to_string(item) + "\" v=\"" + std::string(100, 'v') + "\"/>";
  }
  document += "</Root>";
  // The document must be well above the 1 MiB limit set below, or a copy of it in one block would
  // still be granted and the test would prove nothing.
  ASSERT_GT(document.size(), size_t{2} << 20);
  MemoryStreamObject stream(document.data(), static_cast<int>(document.size()));
  Attributes loaded;
  bool parsed = false;
  {
    // From here on, requests of 1 MiB or more fail, while the many small ones for entries and
    // names still succeed.
    Testing::failAllocationsFrom(size_t{1} << 20);
    parsed = XmlArchive(stream.asByteStream(), 0).loadAttributes("Root", loaded);
    // The heap is restored before the first assertion, since reporting a failure allocates too and
    // an ASSERT that returns early would leave the limit in force for the tests that follow. The
    // result is kept in a variable outside the block for that reason.
    Testing::restoreAllocations();
  }
  ASSERT_TRUE(parsed);
  EXPECT_EQ(loaded.countAttributes(), kItems);
  // The stream has been read to its end, so the success does not come from a document that was cut
  // short.
  EXPECT_EQ(stream.tell(), stream.getLength());

  // Without room even for the parser's buffer the load fails cleanly and
  // the target keeps what it held.
  stream.seek(0, IByteStream::kSeekSet);
  Attributes kept;
  kept.setAttribute("k", intValue(1), 0);
  {
    Testing::failAllocationsFrom(4096);
    parsed = XmlArchive(stream.asByteStream(), 0).loadAttributes("Root", kept);
    Testing::restoreAllocations();
  }
  EXPECT_FALSE(parsed);
  EXPECT_EQ(kept.countAttributes(), 1);
  EXPECT_EQ(kept.getInt("k"), 1);
}

// Memory that runs out at any one allocation of a load fails the load and
// leaves the target as it was: nothing of the document goes missing from a
// load that reports success. Names on either side of what fits in an
// entry's own block, a list whose first item makes its queue, "Data"
// elements with a node inside, CDATA and marked texts all allocate.
TEST(XmlArchive, LoadThatRunsOutOfMemoryAnywhereFailsAndKeepsTheTarget) {
  // Three lengths next to each other, each with its own letter so that the names stay distinct
  // within one element.
  const std::string n30(30, 'n'), n31(31, 'o'), n32(32, 'p');
  const std::string document =
      xml("<Root " + kPrefix + " a=\"1\" " + n30 + "=\"t\" " + n31 + "=\"" + kMarker + "5\" " + n32 + "=\"long\">"
          "<Attributes x:id=\"child\" b=\"x\" " + n31 + "=\"2.5\"><![CDATA[abc]]></Attributes>"
          "<List x:id=\"q\"><Data value=\"first\"/><Data value=\"2\"/><Data value=\"" + kMarker + "3\"/>"
          "<Data value=\"n\"><Attributes x:id=\"" + n32 + "\" z=\"1\"/></Data><Data><![CDATA[cd]]></Data>"
          "<TestItem n=\"4\"/><Data value=\"last\"/></List>"
          "<List x:id=\"" + n31 + "\"><Data value=\"only\"/></List>"
          "<TestItem x:id=\"item\" n=\"5\"/></Root>");
  Attributes full;
  ASSERT_TRUE(load(document, full));
  // The reference result comes from a load with the ordinary heap. Later successes are compared
  // with it, which reveals an entry that was lost without an error.
  const std::string expected = canonicalTree(full);

  for (const bool filled : {false, true}) {
    // Until the load no longer reaches the failing allocation.
    int succeeded = 0;
    // Each round lets one more allocation succeed before the failure. Three successes in a row are
    // required, since a single one could be a failed allocation that the load tolerated; a later
    // failure sets the count back to 0. The upper bound of 10000 ends the loop if the load never
    // succeeds.
    for (int allocation = 0; succeeded < 3 && allocation < 10000; ++allocation) {
      Attributes target;
      if (filled) {
        // Names the document sets again go through the look-up.
        target.setAttribute("a", intValue(9), 0);
        target.setAttribute(n31.c_str(), textValue("old"), 0);
      }
      // The snapshot is taken before the failure is armed, because writing the tree allocates as
      // well and would use up the countdown.
      const std::string before = canonicalTree(target);
      Testing::failAllocationAfter(allocation);
      const bool parsed = load(document, target);
      Testing::restoreAllocations();
      if (!parsed) {
        succeeded = 0;
        // Comparing the whole tree as text catches a new entry, a lost one and a changed value
        // alike.
        EXPECT_EQ(canonicalTree(target), before) << "failing allocation " << allocation << (filled ? ", filled" : "");
        continue;
      }
      ++succeeded;
      if (!filled) {
        EXPECT_EQ(canonicalTree(target), expected) << "failing allocation " << allocation;
      } else {
        EXPECT_EQ(target.getInt("a"), 1) << "failing allocation " << allocation;
        // Both preset names occur in the document, so a complete load replaces them and adds the
        // rest. The count then equals that of the reference tree; two surplus entries would mean
        // that the look-up had missed them.
        EXPECT_EQ(target.countAttributes(), full.countAttributes()) << "failing allocation " << allocation;
      }
    }
    EXPECT_EQ(succeeded, 3) << "the load never got past the failing allocation";
  }
}

TEST(XmlArchive, DeepDocumentIsRefused) {
  std::string body = "<Root>";
  // The loop includes its upper bound, so kMaxDepth + 1 elements are nested below the root. The
  // second loop closes them all, which leaves the depth as the reason for the refusal and not a
  // syntax error.
  for (int level = 0; level <= XmlArchive::kMaxDepth; ++level) {
    body += "<Attributes>";
  }
  for (int level = 0; level <= XmlArchive::kMaxDepth; ++level) {
    body += "</Attributes>";
  }
  body += "</Root>";
  Attributes target;
  EXPECT_FALSE(load(xml(body), target));
  EXPECT_TRUE(target.isEmpty());
}

TEST(XmlArchive, CyclicTreeFailsInsteadOfRecursingForever) {
  Attributes tree;
  auto* loop = new Attributes;
  // The node now contains itself, so a writer that simply descends would go from "loop" to "self"
  // and on to "self" again without end. The save has to stop and report failure.
  loop->setObject("self", loop->asUnknown(), AttributeFlags::kShare);
  tree.setObjectAttribute("loop", loop);
  EXPECT_FALSE(save(tree).ok);
  loop->removeAttribute("self");  // breaks the cycle so the tree can go
}

//------------------------------------------------------------------------------------------------
// Reading names and values from the parser's UTF-8

// Every attribute text reads as the text parser reads the same text, and a
// text behind the marker is that text whatever it looks like.
TEST(XmlArchiveReading, AttributeTextsReadAsTheTextParserReadsThem) {
  // The list probes the borders of number syntax: signs, lone points, unfinished exponents, spaces
  // and digits of other scripts. It also has the limits of a 64-bit integer with their neighbours
  // one step outside, and exponents too large or too small for a double.
  const char* const texts[] = {
      "", "0", "-0", "+5", "-", "+", ".", "1.", ".5", "-.5", "1.5", "-1.5e-3", "1e3", "1E+3", "2e-0",
      "1e", "e3", "1e+", "1.2.3", "--1", "+-1", " 5", "5 ", "0x10", "inf", "-inf", "nan", "NaN", "1,5",
      "00012", "9223372036854775807", "-9223372036854775808", "9223372036854775808", "-9223372036854775809",
      "99999999999999999999999", "1e308", "1e309", "-1e400", "1e-400", "4.9e-324",
      "\xD9\xA1\xD9\xA2",  // Arabic-Indic digits
      "\xEF\xBC\x91",      // a full-width digit
      "5\xC2\xA0",          // a number and a no-break space
      "hello", "\xF0\x9D\x84\x9E", "a" "\xEF\xBF\xB9" "5"};
  for (const char* text : texts) {
    Attributes loaded;
    ASSERT_TRUE(load(xml("<Root v=\"" + std::string(text) + "\"/>"), loaded)) << text;
    Variant read;
    ASSERT_TRUE(loaded.getAttribute(read, "v")) << text;
    Variant expected;
    // The expected value is computed, not listed: Variant's own parser decides what each text
    // means, and the archive has to agree in type and value. A change to that parser moves both
    // sides together.
    expected.parse(String(text, kEncodingUtf8));
    EXPECT_EQ(read.valueType(), expected.valueType()) << text;
    if (expected.valueType() == VariantRecord::kFloat) {
      // The floats are compared without a tolerance, so both ways of reading must arrive at the
      // same double, also for the tiny 4.9e-324.
      EXPECT_EQ(read.floatValue, expected.floatValue) << text;
    } else {
      EXPECT_TRUE(read.isEqual(expected)) << text;
    }
  }

  // Each text is written behind one marker and must come back as a string without it. A second
  // marker belongs to the text and stays, and the last row spells "12" as two character
  // references, which still does not make it a number.
  const std::pair<const char*, std::string> marked[] = {
      {"", ""}, {"12", "12"}, {"1.5", "1.5"}, {"x", "x"}, {kMarker.c_str(), kMarker}, {"&#x31;&#50;", "12"}};
  for (const auto& [written, text] : marked) {
    Attributes loaded;
    ASSERT_TRUE(load(xml("<Root v=\"" + kMarker + written + "\"/>"), loaded)) << written;
    Variant read;
    ASSERT_TRUE(loaded.getAttribute(read, "v"));
    EXPECT_EQ(read.valueType(), VariantRecord::kString) << written;
    EXPECT_EQ(textOf(read), text) << written;
  }
}

// References are resolved before a text is read: "&#49;2" is the number 12,
// and a marker written as a reference is a marker.
TEST(XmlArchiveReading, ReferencesAreReadAsTheTextTheyStandFor) {
  Attributes loaded;
  // "c" holds the marker as a reference followed by 7, so it reads as the string "7" and not as a
  // number. "d" is a character beyond U+FFFF, which takes four bytes in UTF-8.
  ASSERT_TRUE(load(xml("<Root a=\"&#49;2\" b=\"&lt;&amp;&gt;\" c=\"&#xFFF9;7\" d=\"&#x1D11E;\"/>"), loaded));
  Variant value;
  ASSERT_TRUE(loaded.getAttribute(value, "a"));
  EXPECT_EQ(value.valueType(), VariantRecord::kInt);
  EXPECT_EQ(value.intValue, 12);
  ASSERT_TRUE(loaded.getAttribute(value, "b"));
  EXPECT_EQ(textOf(value), "<&>");
  ASSERT_TRUE(loaded.getAttribute(value, "c"));
  EXPECT_EQ(value.valueType(), VariantRecord::kString);
  EXPECT_EQ(textOf(value), "7");
  ASSERT_TRUE(loaded.getAttribute(value, "d"));
  EXPECT_EQ(textOf(value), "\xF0\x9D\x84\x9E");
}

// Names and ids outside ASCII are entry names in UTF-8; the root's name is
// given as 8-bit text read as Latin-1, as a String reads it.
TEST(XmlArchiveReading, NamesOutsideAsciiAreUtf8Entries) {
  // The literals are split before the letter "e" because it is a hexadecimal digit: written
  // together, the escape would swallow it and name a different byte.
  const std::string document = xml("<Gr\xC3\xB6\xC3\x9F" "e gr\xC3\xB6\xC3\x9F" "e=\"1\" \xE5\x90\x8D=\"x\">"
                                   "<Attributes " + kPrefix + " x:id=\"k\xC3\xBC\" n=\"2\"/>"
                                   "<List " + kPrefix + " x:id=\"w\xC3\xBC rfel\"><Data value=\"3\"/></List>"
                                   "</Gr\xC3\xB6\xC3\x9F" "e>");
  Attributes loaded;
  // The bytes F6 and DF are the Latin-1 codes of the two characters that the document spells as C3
  // B6 and C3 9F, so both names agree once they are decoded.
  ASSERT_TRUE(load(document, loaded, 0, "Gr\xF6\xDF" "e"));
  // Two attributes of the root, the nested "Attributes" element and the list.
  EXPECT_EQ(loaded.countAttributes(), 4);
  Variant value;
  ASSERT_TRUE(loaded.getAttribute(value, "gr\xC3\xB6\xC3\x9F" "e"));
  EXPECT_EQ(value.intValue, 1);
  ASSERT_TRUE(loaded.getAttribute(value, "\xE5\x90\x8D"));
  EXPECT_EQ(textOf(value), "x");
  auto* child = objectAt<Attributes>(loaded, "k\xC3\xBC");
  ASSERT_NE(child, nullptr);
  ASSERT_TRUE(child->getAttribute(value, "n"));
  EXPECT_EQ(value.intValue, 2);
  const std::vector<Variant> queued = queueValues(loaded, "w\xC3\xBC rfel");
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_EQ(queued[0].intValue, 3);

  // The same bytes as the root's name are another name: Latin-1 "Ã¶Ã".
  Attributes refused;
  // Read as Latin-1, these seven bytes are seven characters, while the document's root name has
  // five. The mismatch makes the load fail as any wrong root does.
  EXPECT_FALSE(load(document, refused, 0, "Gr\xC3\xB6\xC3\x9F" "e"));
  EXPECT_TRUE(refused.isEmpty());
}

// A "Data" element queues its "value" attribute and nothing else of its
// own; what stands inside it acts on it as on any node, so a queue made
// under "value" inside it is what it queues.
TEST(XmlArchiveReading, DataElementQueuesItsValueWhateverItHolds) {
  // Six "Data" elements, in order: an extra attribute, nothing at all, content that does not touch
  // "value", an inner list that replaces the value, an inner list that supplies it, and an inner
  // list under an unrelated name.
  const std::string document = xml("<Root " + kPrefix + "><List x:id=\"q\">"
                                   "<Data other=\"9\" value=\"a\"/>"
                                   "<Data/>"
                                   "<Data value=\"7\"><![CDATA[ignored]]><Attributes x:id=\"value2\"/></Data>"
                                   "<Data value=\"1\"><List x:id=\"value\"><Data value=\"2\"/></List></Data>"
                                   "<Data><List x:id=\"value\"><Data value=\"3\"/></List></Data>"
                                   "<Data value=\"4\"><List x:id=\"other\"><Data value=\"5\"/></List></Data>"
                                   "</List></Root>");
  Attributes loaded;
  ASSERT_TRUE(load(document, loaded));
  const std::vector<Variant> queued = queueValues(loaded, "q");
  ASSERT_EQ(queued.size(), 6u);
  EXPECT_EQ(textOf(queued[0]), "a");
  // A "Data" element without a value still takes its place in the queue as an empty value, so the
  // positions of those after it do not shift.
  EXPECT_EQ(queued[1].valueType(), VariantRecord::kEmpty);
  EXPECT_EQ(queued[2].valueType(), VariantRecord::kInt);
  EXPECT_EQ(queued[2].intValue, 7);
  for (const size_t index : {size_t(3), size_t(4)}) {
    ASSERT_EQ(queued[index].valueType(), VariantRecord::kObject) << index;
    auto* inner = castObject<AttributeQueue>(queued[index].object);
    ASSERT_NE(inner, nullptr) << index;
    ASSERT_EQ(inner->count(), 1) << index;
    // At index 3 the inner list took the place of the attribute's 1, so its item 2 is found; at
    // index 4 there was no attribute and the item is 3.
    EXPECT_EQ(castObject<Attribute>(inner->at(0)->asUnknown())->getValue().intValue, index == 3 ? 2 : 3);
  }
  EXPECT_EQ(queued[5].intValue, 4);
}

// Items of a list go to one queue, lists nested in it under the same name
// included, until a CDATA section of the node takes the name's place.
TEST(XmlArchiveReading, ListItemsShareTheirQueueUntilACDataSectionReplacesIt) {
  // The inner list "a" adds its 2 to the outer queue of the same name instead of starting a new
  // one, which gives 1, 2, the item and 4. The 9 goes to a queue of its own under "b".
  Attributes nested;
  ASSERT_TRUE(load(xml("<Root " + kPrefix + "><List x:id=\"a\"><Data value=\"1\"/>"
                       "<List x:id=\"a\"><Data value=\"2\"/></List><List x:id=\"b\"><Data value=\"9\"/></List>"
                       "<TestItem n=\"3\"/><Data value=\"4\"/></List></Root>"),
                   nested));
  const std::vector<Variant> queued = queueValues(nested, "a");
  ASSERT_EQ(queued.size(), 4u);
  EXPECT_EQ(queued[0].intValue, 1);
  EXPECT_EQ(queued[1].intValue, 2);
  // The type is tested before the object pointer is read, since that member has a meaning only in
  // a value that holds an object.
  auto* item = queued[2].valueType() == VariantRecord::kObject ? castObject<XmlTestItem>(queued[2].object) : nullptr;
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->number, 3);
  EXPECT_EQ(queued[3].intValue, 4);
  EXPECT_EQ(queueValues(nested, "b").size(), 1u);

  Attributes replaced;
  // A section is stored under the name "CDATA", which here is also the name of the list. It pushes
  // out the queue holding 1, and the items after it start a new queue, so 2 and 3 are what
  // remains.
  ASSERT_TRUE(load(xml("<Root " + kPrefix + "><List x:id=\"CDATA\"><Data value=\"1\"/><![CDATA[abc]]>"
                       "<Data value=\"2\"/><Data value=\"3\"/></List></Root>"),
                   replaced));
  const std::vector<Variant> after = queueValues(replaced, "CDATA");
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[0].intValue, 2);
  EXPECT_EQ(after[1].intValue, 3);
}

//------------------------------------------------------------------------------------------------
// CDATA

TEST(XmlArchiveCData, SectionArrivesAsAStreamOfTheElementsNode) {
  // Two sections with loose text between them: the sections are joined into one stream and the
  // text is dropped. The second holds a character outside ASCII, so the encodings checked below
  // give different bytes.
  const std::string document = xml("<Root><Attributes x:id=\"child\">"
                                   "<![CDATA[a<b>]]>ignored text<![CDATA[\xC3\xA9]]>"
                                   "</Attributes></Root>");
  Attributes utf8;
  ASSERT_TRUE(load(document, utf8, XmlArchive::kCDataUtf8));
  auto* child = objectAt<Attributes>(utf8, "child");
  ASSERT_NE(child, nullptr);
  // The section belongs to the element that contains it and must not end up at the root.
  EXPECT_FALSE(utf8.contains("CDATA"));
  Variant value;
  ASSERT_TRUE(child->getAttribute(value, "CDATA"));
  IByteStream* stream = nullptr;
  ASSERT_EQ(queryInterfaceOf(value.object, &stream), kResultOk);
  EXPECT_EQ(bytesOf(*stream), "a<b>\xC3\xA9");
  // The query handed out a reference of its own, which is given back here before the variable is
  // used for the second stream.
  stream->release();

  Attributes utf16;
  // The same document without the flag delivers UTF-16, so the five characters become ten bytes
  // instead of the six of UTF-8.
  ASSERT_TRUE(load(document, utf16));
  child = objectAt<Attributes>(utf16, "child");
  ASSERT_NE(child, nullptr);
  ASSERT_TRUE(child->getAttribute(value, "CDATA"));
  ASSERT_EQ(queryInterfaceOf(value.object, &stream), kResultOk);
  const std::u16string expected = u"a<b>\u00E9";
  // Compares the raw memory of the 16-bit text, two bytes per unit, so the stream is expected in
  // the byte order of the machine and without a byte order mark.
  EXPECT_EQ(bytesOf(*stream), std::string(reinterpret_cast<const char*>(expected.data()), expected.size() * 2));
  stream->release();
}

TEST(XmlArchiveCData, StreamUnderCDataIsWrittenAsASectionAndReadBack) {
  for (const int32_t flags : {0, int32_t(XmlArchive::kCDataUtf8)}) {
    // The text contains "]]>", which ends a CDATA section wherever it stands. Written through
    // unchanged, it would cut the section short and the text read back would differ.
    const std::u16string text16 = u"x]]>y";
    const std::string text8 = "x]]>y";
    MemoryStreamObject* data = MemoryStreamObject::create();
    // The flag decides how the archive interprets the stream's bytes when writing, so the test
    // data has to be in the matching encoding: UTF-16 without it, UTF-8 with it.
    if (flags == 0) {
      data->write(text16.data(), static_cast<int>(text16.size() * 2));
    } else {
      data->write(text8.data(), static_cast<int>(text8.size()));
    }
    Attributes tree;
    Variant value;
    value.setObject(data->asUnknown(), false);
    tree.setAttribute("CDATA", value, AttributeFlags::kAdopt);

    const Saved saved = save(tree, flags);
    ASSERT_TRUE(saved.ok) << flags;
    EXPECT_NE(saved.document.find("<![CDATA["), std::string::npos) << saved.document;

    Attributes loaded;
    ASSERT_TRUE(load(saved.document, loaded, flags)) << saved.document;
    Variant read;
    ASSERT_TRUE(loaded.getAttribute(read, "CDATA"));
    IByteStream* stream = nullptr;
    ASSERT_EQ(queryInterfaceOf(read.object, &stream), kResultOk);
    // The tree adopted the stream and is still in scope, so "data" may be used here as the
    // borrowed original to compare with.
    EXPECT_EQ(bytesOf(*stream), bytesOf(*data->asByteStream())) << flags;
    stream->release();
  }
}

TEST(XmlArchiveCData, ObjectUnderCDataMustBeAStream) {
  Attributes tree;
  // The name "CDATA" is reserved for streams. An item that could be saved under any other name has
  // no bytes to write as a section, so the save must fail and not fall back to a nested element.
  tree.setObjectAttribute("CDATA", makeItem(1));
  EXPECT_FALSE(save(tree).ok);
}

//------------------------------------------------------------------------------------------------
// Writing failures

TEST(XmlArchiveWriting, ObjectThatRefusesToSaveFailsTheDocument) {
  Attributes tree;
  // The entry's name is valid, so the one possible cause of the failure is the object's own save
  // returning false.
  tree.setObjectAttribute("bad", new XmlUnsavable);
  EXPECT_FALSE(save(tree).ok);
}

// What XML cannot carry fails the save, and the error names the entry.
TEST(XmlArchiveWriting, NamesAndTextsXmlCannotCarryFailNamingTheEntry) {
  // One kind of content that XML cannot hold: the root name to save under, a function that puts
  // the entry into an empty tree, and the name the error must mention.
  struct Case {
    const char* label;
    const char* root;
    std::function<void(Attributes&)> fill;
    const char* named;  // in the error; null: no entry is at fault
  };
  // XML names may not be empty, begin with a digit or contain a space. Control characters such as
  // U+0001 and the noncharacter U+FFFF are not allowed in XML 1.0 at all, not even as references,
  // so escaping cannot rescue them.
  const Case cases[] = {
      {"empty root", "", [](Attributes&) {}, ""},
      {"root no name", "1st", [](Attributes&) {}, "1st"},
      {"name with space", "Root", [](Attributes& t) { t.setAttribute("has space", intValue(1), 0); }, "has space"},
      {"control in attribute", "Root", [](Attributes& t) { t.setAttribute("bell", textValue("a\x07" "b"), 0); }, "bell"},
      {"control in queued text", "Root",
       [](Attributes& t) { t.queueAttribute("list", textValue("\x01"), 0); }, "list"},
      {"control in a nested name", "Root",
       [](Attributes& t) { t.setObjectAttribute("bad\x02" "child", new Attributes); }, "bad\x02" "child"},
      {"no character at all", "Root",
       [](Attributes& t) { t.setAttribute("nul", textValue("\xEF\xBF\xBF"), 0); }, "nul"},
  };
  for (const Case& c : cases) {
    Attributes tree;
    c.fill(tree);
    MemoryStreamObject stream;
    // The archive is built here and not through save(), because its error text is read after the
    // failed call.
    XmlArchive archive(stream.asByteStream(), 0);
    EXPECT_FALSE(archive.saveAttributes(c.root, tree)) << c.label;
    const std::string error = MutableCString::fromString(archive.getError(), kEncodingUtf8).str();
    // The name is searched for with its opening quote, as in "has space, so that a stray match
    // elsewhere in the message does not count. For the empty root name this comes down to finding
    // a quote.
    EXPECT_NE(error.find(std::string("\"") + c.named), std::string::npos) << c.label << ": " << error;
  }

  // Names beyond ASCII are XML names and travel as UTF-8.
  Attributes tree;
  tree.setAttribute("\xC3\xA9t\xC3\xA9", intValue(4), 0);
  tree.setAttribute("\xC3\xBC", intValue(5), 0);
  tree.queueAttribute("\xE6\x97\xA5", intValue(6), 0);
  MemoryStreamObject stream;
  XmlArchive archive(stream.asByteStream(), 0);
  ASSERT_TRUE(archive.saveAttributes("Root", tree));
  // A successful save leaves no error text, so an empty error can be told from the failures above.
  EXPECT_TRUE(archive.getError().isEmpty());
  Attributes loaded;
  ASSERT_TRUE(load(bytesOf(stream), loaded));
  EXPECT_EQ(loaded.countAttributes(), 3);
  EXPECT_EQ(loaded.getInt("\xC3\xA9t\xC3\xA9"), 4);
  EXPECT_EQ(loaded.getInt("\xC3\xBC"), 5);
  EXPECT_EQ(queueValues(loaded, "\xE6\x97\xA5").size(), 1u);
}

// Accepts a few bytes, then refuses every write.
class ShortStream : public MemoryStreamObject {
 public:
  int write(const void* source, int count) override {
    // A write that would pass byte 40 is refused whole and stores nothing. The XML declaration
    // with its line break takes 39 bytes, so the limit is reached right after it, when the root
    // element follows.
    if (tell() + count > 40) {
      return -1;
    }
    return MemoryStreamObject::write(source, count);
  }
};

TEST(XmlArchiveWriting, StreamThatRefusesWritesFails) {
  Attributes tree;
  // The value alone is nearly as long as the limit, so the document cannot fit however the writer
  // divides it into pieces.
  tree.setAttribute("a", textValue("a long enough value to pass the limit"), 0);
  ShortStream stream;
  XmlArchive archive(stream.asByteStream());
  EXPECT_FALSE(archive.saveAttributes("Root", tree));
}

TEST(XmlArchiveWriting, ObjectsRoundTripThroughTheArchiveBase) {
  XmlTestItem item;
  item.number = 42;
  MemoryStreamObject stream;
  XmlArchive writer(stream.asByteStream());
  // The object itself becomes the root: its attributes go straight into the "Item" element, and
  // the class name "TestItem" does not appear in the document.
  ASSERT_TRUE(writer.saveObject("Item", item));
  EXPECT_EQ(bytesOf(*stream.asByteStream()), xml("<Item n=\"42\"/>\n"));

  // Writer and reader share the stream, so the position must return to the start before the reader
  // can find the document.
  stream.seek(0, IByteStream::kSeekSet);
  XmlTestItem read;
  XmlArchive reader(stream.asByteStream());
  ASSERT_TRUE(reader.loadObject("Item", read));
  EXPECT_EQ(read.number, 42);
}

//------------------------------------------------------------------------------------------------
// Conditional blocks

TEST(XmlArchiveConditions, InstructionsChooseWhatIsRead) {
  Attributes loaded;
  // The expectations take "win" as the platform that matches and "debug" as a setting that does
  // not. An instruction with a value opens a block and one without a value closes it; "nested:"
  // marks a block inside another, and "not:" reverses the test.
  ASSERT_TRUE(load(xml("<Root>"
                       "<?platform win?><Attributes x:id=\"win\"/><?platform?>"
                       "<?platform mac?><Attributes x:id=\"mac\"><![CDATA[x]]></Attributes><?platform?>"
                       "<?config debug?><Attributes x:id=\"debug\"/>"
                       "<?nested:platform win?><Attributes x:id=\"nested\"/><?nested:platform?>"
                       "<?config?>"
                       "<?not:platform win?><Attributes x:id=\"notwin\"/><?platform?>"
                       "<Attributes x:id=\"after\"/>"
                       "</Root>"),
                   loaded));
  EXPECT_TRUE(loaded.contains("win"));
  EXPECT_FALSE(loaded.contains("mac"));
  EXPECT_FALSE(loaded.contains("debug"));
  // The inner condition holds by itself, but it lies in the skipped "debug" block, and its own
  // closing instruction must not end that outer block early.
  EXPECT_FALSE(loaded.contains("nested"));
  EXPECT_FALSE(loaded.contains("notwin"));
  EXPECT_TRUE(loaded.contains("after"));
  // The section stood in an element that was skipped. It has to vanish with it and not attach
  // itself to the root, the nearest node still open.
  EXPECT_FALSE(loaded.contains("CDATA"));
  EXPECT_EQ(loaded.countAttributes(), 2);
}

TEST(XmlArchiveConditions, SkippedEndTagLeavesItsElementOpen) {
  // The block closes after the end tag of "outer", so "inner" lands inside it.
  Attributes loaded;
  // To the XML parser this text is well formed, since the instructions do not change how tags pair
  // up. The skipping happens when the tree is built, so the load succeeds although the nesting of
  // the tree differs from that of the text.
  ASSERT_TRUE(load(xml("<Root>"
                       "<Attributes x:id=\"outer\"><?platform mac?></Attributes><?platform?>"
                       "<Attributes x:id=\"inner\"/>"
                       "</Root>"),
                   loaded));
  EXPECT_FALSE(loaded.contains("inner"));
  // The root's end tag closed "outer"; the root frame stayed open.
  auto* outer = objectAt<Attributes>(loaded, "outer");
  ASSERT_NE(outer, nullptr);
  EXPECT_TRUE(outer->contains("inner"));
}

}  // namespace
}  // namespace QEL
