/*
 * Sends attribute trees through the JSON and UBJSON archives in memory and checks what comes back.
 * The parameterised tests run once per format: they build an Attributes tree, write it to a stream
 * and read that stream again after going back to its start. Other tests feed literal JSON text
 * through loadJson to settle edge cases such as repeated keys, damaged input, class names and
 * stream positions. Small Object subclasses with their own load and save stand in for application
 * objects, and two of them are marked as document values during static initialisation. Both
 * archive classes take the flags declared on JsonArchive.
 */
#include <gtest/gtest.h>

#include "foundation/tests/foundationtesting.h"

#include <string>
#include <vector>

#include "foundation/storage/attributequeue.h"
#include "foundation/storage/attributes.h"
#include "foundation/storage/jsonarchive.h"
#include "foundation/storage/memorystreamobject.h"
#include "foundation/object/storage.h"

namespace QEL {
namespace {

using FoundationTesting::intValue;
using FoundationTesting::floatValue;
using FoundationTesting::textValue;

// Stores two integers; its class travels under a persistent name.
class ArchivePoint : public Object {
  QEL_DECLARE_CLASS(ArchivePoint)
 public:
  int64_t x = 0;
  int64_t y = 0;

  bool load(const Storage& storage) override {
    Attributes* list = castObject<Attributes>(storage.getAttributes());
    // Only x is required. A list without it fails the load before either field is written, so the
    // object keeps its old values.
    if (list == nullptr || !list->contains("x")) {
      return false;
    }
    x = list->getInt("x");
    y = list->getInt("y");
    return true;
  }
  bool save(const Storage& storage) const override {
    Variant value;
    // One Variant serves both entries: setInt overwrites it and its result goes straight to the
    // list, so x must be stored before the Variant takes y. This order also fixes the positions, x
    // at 0 and y at 1.
    storage.getAttributes()->setAttribute("x", value.setInt(x), 0);
    storage.getAttributes()->setAttribute("y", value.setInt(y), 0);
    return true;
  }
};
// The third argument is the name that goes into "__typeid". A class defined with nullptr there is
// written under its class name instead, as the WritesItsOwnTypeId test shows.
QEL_DEFINE_CLASS(ArchivePoint, Object, "Test.ArchivePoint");
// The comma expression runs markDocumentValue for its side effect and then yields true for the
// constant. Nothing reads the constant; it exists so that the call happens during static
// initialisation, ahead of the tests.
[[maybe_unused]] const bool archivePointIsDocumentValue = (ArchivePoint::metaClass.markDocumentValue(), true);

class RefusesToSave : public Object {
  QEL_DECLARE_CLASS(RefusesToSave)
 public:
  // Leaves the storage alone, so a failing save can be traced to this answer and not to a bad
  // entry.
  bool save(const Storage&) const override { return false; }
};
QEL_DEFINE_CLASS(RefusesToSave, Object, nullptr);

class WritesItsOwnTypeId : public Object {
  QEL_DECLARE_CLASS(WritesItsOwnTypeId)
 public:
  // Writes "__typeid" first and "v" second. The position matters: the test looks for the type name
  // at index 0 to tell replacing in place from removing and appending.
  bool save(const Storage& storage) const override {
    Variant value;
    value.setString(String("Something.Else"));
    storage.getAttributes()->setAttribute("__typeid", value, 0);
    storage.getAttributes()->setAttribute("v", value.setInt(1), 0);
    return true;
  }
};
QEL_DEFINE_CLASS(WritesItsOwnTypeId, Object, nullptr);
[[maybe_unused]] const bool writesItsOwnTypeIdIsDocumentValue =
    (WritesItsOwnTypeId::metaClass.markDocumentValue(), true);




// The list holds the only reference.
void putObject(IAttributeList& list, const char* name, Object* object) {
  Variant value;
  // Setting the object with false and storing it with kAdopt passes the reference that came from
  // new on to the list. The caller must not release the object afterwards, but may use its pointer
  // while the entry exists.
  value.setObject(object->asUnknown(), false);
  list.setAttribute(name, value, AttributeFlags::kAdopt);
}

// Drops the answer of getAttribute, so the result alone does not tell a missing entry from an
// empty one. A test that needs the difference asks contains first.
Variant valueOf(const Attributes& list, const char* name) {
  Variant value;
  list.getAttribute(value, name);
  return value;
}

template <class T>
T* objectOf(const Attributes& list, const char* name) {
  // Null means either that the entry is no object or that it is an object of another class. The
  // Variant ends with this function, so the returned pointer carries no reference for the caller
  // and depends on the list keeping its entry.
  const Variant value = valueOf(list, name);
  return value.valueType() == VariantRecord::kObject ? castObject<T>(value.object) : nullptr;
}

std::string textOf(const Variant& value) {
  String text;
  value.toString(text);
  // Converting to UTF-8 lets the tests compare with byte literals such as "\xC3\xA4".
  return MutableCString::fromString(text, kEncodingUtf8).str();
}

std::string contentsOf(MemoryStreamObject& stream) {
  // Takes the length from the stream and not from a terminating zero, because UBJSON data may
  // contain zero bytes.
  return std::string(static_cast<const char*>(stream.getData()), static_cast<size_t>(stream.getLength()));
}

// The archive lives for this one call and leaves the stream positioned behind what it wrote, which
// is why load has to rewind. The name "root" need not occur in the document: loadJson passes it as
// well, with texts that do not contain it.
bool save(bool ubjson, MemoryStreamObject& stream, Attributes& tree, int32_t flags) {
  if (ubjson) {
    UBJsonArchive archive(&stream, flags);
    return archive.saveAttributes("root", tree);
  }
  JsonArchive archive(&stream, flags);
  return archive.saveAttributes("root", tree);
}

bool load(bool ubjson, MemoryStreamObject& stream, Attributes& target, int32_t flags) {
  // Going back to the start allows a stream to be read right after a save, and to be read several
  // times with different flags.
  stream.seek(0, IByteStream::kSeekSet);
  if (ubjson) {
    UBJsonArchive archive(&stream, flags);
    return archive.loadAttributes("root", target);
  }
  JsonArchive archive(&stream, flags);
  return archive.loadAttributes("root", target);
}

bool loadJson(const std::string& text, Attributes& target, int32_t flags = 0) {
  // The stream works on the bytes it is given and needs a writable pointer, so a local copy is
  // made that outlives both the stream and the load.
  std::string bytes = text;
  MemoryStreamObject stream(bytes.data(), static_cast<int>(bytes.size()));
  return load(false, stream, target, flags);
}

// The parameter is true for UBJSON and false for JSON. Each TEST_P below therefore states a rule
// that both formats must keep.
class ArchiveFormats : public testing::TestWithParam<bool> {
 protected:
  bool ubjson() const { return GetParam(); }
};

// The lambda turns the parameter into a readable suffix, so a failure names its format instead of
// an index.
INSTANTIATE_TEST_SUITE_P(JsonAndUBJson, ArchiveFormats, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& param) { return param.param ? "UBJson" : "Json"; });

TEST_P(ArchiveFormats, RoundTripKeepsValueTypesNestingAndOrder) {
  Attributes tree;
  tree.setAttribute("a", intValue(1), 0);
  auto* nested = new Attributes;
  // The text holds quotes, which JSON must escape, and one character of two UTF-8 bytes, so both
  // escaping and encoding are put to the test.
  nested->setAttribute("c", textValue("text \"quoted\" \xC3\xA4"), 0);
  putObject(tree, "b", nested);
  auto* queue = new AttributeQueue;
  // The queue gets two integers and then another queue, which checks order and nesting in the same
  // array.
  queue->queue(intValue(1), 0);
  queue->queue(intValue(2), 0);
  auto* inner = new AttributeQueue;
  inner->queue(floatValue(0.5), 0);
  Variant innerValue;
  // The cast picks the IAttributeQueue base of the inner queue as the object to store. Reading it
  // back with castObject must still reach the AttributeQueue behind that interface.
  innerValue.setObject(static_cast<IAttributeQueue*>(inner), false);
  queue->queue(innerValue, AttributeFlags::kAdopt);
  putObject(tree, "q", queue);
  tree.setAttribute("d", floatValue(2.5), 0);
  // If 3.0 were written simply as 3, the reader would make an integer of it. The kind of the value
  // has to survive, not just its amount.
  tree.setAttribute("whole", floatValue(3.0), 0);
  tree.setAttribute("n", Variant(), 0);
  // This is -(2^53 + 1), which a double cannot represent. A detour through floating point would
  // change it to -9007199254740992, so the comparison at the end proves that integers stay
  // integers on the way.
  tree.setAttribute("big", intValue(-9007199254740993), 0);

  MemoryStreamObject stream;
  ASSERT_TRUE(save(ubjson(), stream, tree, 0));
  Attributes read;
  ASSERT_TRUE(load(ubjson(), stream, read, 0));

  // Stops the test if the count is wrong, since the loop below addresses the entries by index.
  ASSERT_EQ(read.countAttributes(), 7);
  const char* const order[] = {"a", "b", "q", "d", "whole", "n", "big"};
  for (int index = 0; index < 7; ++index) {
    MutableCString name;
    read.getAttributeName(name, index);
    EXPECT_STREQ(name.str(), order[index]);
  }
  EXPECT_EQ(valueOf(read, "a").valueType(), VariantRecord::kInt);
  EXPECT_EQ(valueOf(read, "a").intValue, 1);
  Attributes* b = objectOf<Attributes>(read, "b");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(textOf(valueOf(*b, "c")), "text \"quoted\" \xC3\xA4");
  AttributeQueue* q = objectOf<AttributeQueue>(read, "q");
  ASSERT_NE(q, nullptr);
  Variant first;
  Variant second;
  Variant third;
  // unqueue takes values from the front, so the three calls must give 1, 2 and the inner queue in
  // the order in which they were queued.
  ASSERT_TRUE(q->unqueue(first));
  ASSERT_TRUE(q->unqueue(second));
  ASSERT_TRUE(q->unqueue(third));
  EXPECT_EQ(first.valueType(), VariantRecord::kInt);
  EXPECT_EQ(first.intValue, 1);
  EXPECT_EQ(second.intValue, 2);
  ASSERT_EQ(third.valueType(), VariantRecord::kObject);
  auto* innerRead = castObject<AttributeQueue>(third.object);
  ASSERT_NE(innerRead, nullptr) << "an array inside an array is a queue inside a queue";
  Variant half;
  ASSERT_TRUE(innerRead->unqueue(half));
  EXPECT_EQ(half.valueType(), VariantRecord::kFloat);
  EXPECT_DOUBLE_EQ(half.floatValue, 0.5);
  // third holds the reference that unqueue handed over and gives it back itself.
  EXPECT_EQ(valueOf(read, "d").valueType(), VariantRecord::kFloat);
  EXPECT_DOUBLE_EQ(valueOf(read, "d").floatValue, 2.5);
  EXPECT_EQ(valueOf(read, "whole").valueType(), VariantRecord::kFloat) << "a whole double stays a double";
  EXPECT_EQ(valueOf(read, "n").valueType(), VariantRecord::kEmpty);
  EXPECT_EQ(valueOf(read, "big").intValue, -9007199254740993);
}

TEST_P(ArchiveFormats, TypedObjectIsWrittenWithItsClassNameLastAndMadeAgainOnReading) {
  Attributes tree;
  auto* point = new ArchivePoint;
  point->x = 3;
  point->y = -4;
  // The list now owns the point, so the fields are set beforehand and the pointer is not released
  // here.
  putObject(tree, "p", point);
  MemoryStreamObject stream;
  ASSERT_TRUE(save(ubjson(), stream, tree, JsonArchive::kTypedObjects));

  // The first reading leaves out kTypedObjects, so the class name stays an ordinary entry and the
  // stored form can be inspected. The second reading of the same stream makes the object again.
  Attributes raw;
  ASSERT_TRUE(load(ubjson(), stream, raw, 0));
  Attributes* stored = objectOf<Attributes>(raw, "p");
  ASSERT_NE(stored, nullptr);
  ASSERT_EQ(stored->countAttributes(), 3);
  MutableCString last;
  // Index 2 lies behind the x and y that ArchivePoint::save wrote, so the archive added the type
  // name after the object's own entries.
  stored->getAttributeName(last, 2);
  EXPECT_STREQ(last.str(), "__typeid");
  EXPECT_STREQ(stored->getCString("__typeid").str(), "Test.ArchivePoint");

  Attributes typed;
  ASSERT_TRUE(load(ubjson(), stream, typed, JsonArchive::kTypedObjects));
  ArchivePoint* made = objectOf<ArchivePoint>(typed, "p");
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->x, 3);
  EXPECT_EQ(made->y, -4);
  // Anything above one would mean that the reader kept a reference of its own and that the object
  // would outlive the list.
  EXPECT_EQ(made->getRetainCount(), 1u) << "the entry holds the one reference";
}

TEST_P(ArchiveFormats, UntypedObjectIsWrittenAsTheEmptyValue) {
  Attributes tree;
  putObject(tree, "p", new ArchivePoint);
  MemoryStreamObject stream;
  ASSERT_TRUE(save(ubjson(), stream, tree, 0));
  Attributes read;
  // Reads with kTypedObjects although the save went without it. The empty value must therefore
  // come from the writing side, not from a reader that declined to make the object.
  ASSERT_TRUE(load(ubjson(), stream, read, JsonArchive::kTypedObjects));
  // An absent entry could look like an empty one, so its presence is checked first.
  ASSERT_TRUE(read.contains("p"));
  EXPECT_EQ(valueOf(read, "p").valueType(), VariantRecord::kEmpty);
}

TEST_P(ArchiveFormats, TypeIdThatSaveWroteIsReplacedInPlace) {
  Attributes tree;
  putObject(tree, "p", new WritesItsOwnTypeId);
  MemoryStreamObject stream;
  ASSERT_TRUE(save(ubjson(), stream, tree, JsonArchive::kTypedObjects));
  Attributes raw;
  // kAppendEntries keeps repeated keys side by side. With plain flags a second "__typeid" would
  // overwrite the first on reading, and a duplicate in the document would go unnoticed.
  ASSERT_TRUE(load(ubjson(), stream, raw, JsonArchive::kAppendEntries));
  Attributes* stored = objectOf<Attributes>(raw, "p");
  ASSERT_NE(stored, nullptr);
  ASSERT_EQ(stored->countAttributes(), 2) << "one __typeid even when read with repeated keys kept";
  MutableCString first;
  stored->getAttributeName(first, 0);
  EXPECT_STREQ(first.str(), "__typeid");
  // The value "Something.Else" from the object's own save must be gone. The class was defined
  // without a persistent name, so its class name appears here.
  EXPECT_STREQ(stored->getCString("__typeid").str(), "WritesItsOwnTypeId");
}

TEST_P(ArchiveFormats, ObjectRefusingItsSaveFailsTheWholeSave) {
  Attributes tree;
  tree.setAttribute("before", intValue(1), 0);
  // The refusing object comes after a valid entry, so the failure arises when part of the tree has
  // already been handled.
  putObject(tree, "bad", new RefusesToSave);
  MemoryStreamObject stream;
  EXPECT_FALSE(save(ubjson(), stream, tree, JsonArchive::kTypedObjects));
  // A second stream keeps this save apart from whatever the failed one may have written. In
  // untyped mode RefusesToSave::save has no say in the result.
  MemoryStreamObject untyped;
  EXPECT_TRUE(save(ubjson(), untyped, tree, 0)) << "without types the object is only an empty value";
}

TEST_P(ArchiveFormats, StreamThatCannotTakeTheDocumentFailsTheSave) {
  Attributes tree;
  tree.setAttribute("name", textValue("longer than the stream can hold"), 0);
  char bytes[8] = {};
  MemoryStreamObject tooSmall(bytes, sizeof bytes);
  // Empties the stream but keeps its eight bytes as the room available. The text value alone has
  // 31 characters, so the document cannot fit, and borrowed bytes do not grow.
  tooSmall.setLength(0);
  EXPECT_FALSE(save(ubjson(), tooSmall, tree, 0));
}

TEST_P(ArchiveFormats, TreeThatHoldsItselfFailsInsteadOfRecursingForever) {
  Attributes tree;
  Variant self;
  self.setObject(tree.asUnknown(), false);
  tree.setAttribute("self", self, 0);  // borrowed: the tree never frees itself
  MemoryStreamObject stream;
  // The tree offers no end of its own to the writer, so the archive itself must give up and answer
  // false for this call to return.
  EXPECT_FALSE(save(ubjson(), stream, tree, 0));
}

TEST_P(ArchiveFormats, ObjectRoundTripThroughSaveObjectAndLoadObject) {
  ArchivePoint original;
  original.x = 11;
  original.y = 12;
  MemoryStreamObject stream;
  // The save and load helpers handle attribute trees only, so this test makes its archives by
  // hand. Flags of 0 are enough: the caller supplies the object to fill, and no class has to be
  // looked up from the document.
  if (ubjson()) {
    UBJsonArchive archive(&stream, 0);
    ASSERT_TRUE(archive.saveObject("Point", original));
  } else {
    JsonArchive archive(&stream, 0);
    ASSERT_TRUE(archive.saveObject("Point", original));
  }
  // The position is behind the saved document, and a new archive reads from where the stream
  // stands.
  stream.seek(0, IByteStream::kSeekSet);
  ArchivePoint copy;
  if (ubjson()) {
    UBJsonArchive archive(&stream, 0);
    ASSERT_TRUE(archive.loadObject("Point", copy));
  } else {
    JsonArchive archive(&stream, 0);
    ASSERT_TRUE(archive.loadObject("Point", copy));
  }
  EXPECT_EQ(copy.x, 11);
  EXPECT_EQ(copy.y, 12);
}

// Names beyond ASCII are UTF-8 in the tree and in the document, both ways;
// none of them may collapse into another.
TEST_P(ArchiveFormats, NonAsciiNamesTravelAsUtf8) {
  // The names cover UTF-8 sequences of two, three and four bytes next to plain ASCII. The first
  // two differ only in their second byte, so a conversion that replaced or dropped it would merge
  // them into one entry.
  const char* const names[] = {"\xC3\xA9", "\xC3\xBC", "\xE6\x97\xA5\xE6\x9C\xAC", "plain", "\xF0\x9F\x8E\xB8"};
  Attributes tree;
  int64_t number = 0;
  for (const char* name : names) {
    // Numbers run from 1 to 5 in the order of names, and the reading loop counts the same way, so
    // a mixed-up pair shows as a wrong number.
    tree.setAttribute(name, intValue(++number), 0);
  }
  auto* nested = new Attributes;
  nested->setAttribute("\xC3\xA4", intValue(10), 0);
  putObject(tree, "\xC3\xB6", nested);

  MemoryStreamObject stream;
  ASSERT_TRUE(save(ubjson(), stream, tree, 0));
  if (!ubjson()) {
    EXPECT_NE(contentsOf(stream).find("\"\xC3\xA9\":1"), std::string::npos) << contentsOf(stream);
  }
  Attributes read;
  ASSERT_TRUE(load(ubjson(), stream, read, 0));
  // Five numbered names and the nested list make six. Names that collapsed into each other would
  // lower this count.
  ASSERT_EQ(read.countAttributes(), 6);
  number = 0;
  for (const char* name : names) {
    EXPECT_EQ(read.getInt(name), ++number) << name;
  }
  auto* readNested = objectOf<Attributes>(read, "\xC3\xB6");
  ASSERT_NE(readNested, nullptr);
  EXPECT_EQ(readNested->getInt("\xC3\xA4"), 10);
}

TEST(JsonArchive, NamesReadFromOtherWritersKeepTheirCharacters) {
  Attributes target;
  ASSERT_TRUE(loadJson(R"({"\u00e9": 4, "\u00fc": 5, "\ud83c\udfb8": 6})", target));
  ASSERT_EQ(target.countAttributes(), 3);
  EXPECT_EQ(target.getInt("\xC3\xA9"), 4);
  EXPECT_EQ(target.getInt("\xC3\xBC"), 5);
  EXPECT_EQ(target.getInt("\xF0\x9F\x8E\xB8"), 6);
}

// A name is a C string: cut at the zero it would land on another entry.
TEST(JsonArchive, NameHoldingAZeroCharacterFailsTheLoad) {
  Attributes target;
  // Cut at the zero, the second name would become "a" and put 2 over the 1 already read. The load
  // has to fail instead, and the checks below show that the first entry survives.
  EXPECT_FALSE(loadJson(R"({"a": 1, "a\u0000b": 2})", target));
  EXPECT_EQ(target.getInt("a"), 1) << "the entry read before stays as it was";
  EXPECT_EQ(target.countAttributes(), 1);
  Attributes nested;
  // Here the bad name is nested and starts with the zero, so cutting it would leave an empty name.
  EXPECT_FALSE(loadJson(R"({"o": {"\u0000": {}}})", nested));
}

TEST(JsonArchive, TopLevelValueIsNoDocument) {
  const char* const documents[] = {"42", "-1.5", R"("text")", "null", "true"};
  for (const char* document : documents) {
    Attributes target;
    EXPECT_FALSE(loadJson(document, target)) << document;
    // A scalar must not slip in under the empty name, which is where a top-level array goes.
    EXPECT_TRUE(target.isEmpty()) << document;
  }
  // The number 42 once more in UBJSON: the marker i for an 8-bit integer, then the byte 0x2A.
  std::string ubjsonScalar = "i\x2a";
  MemoryStreamObject stream(ubjsonScalar.data(), static_cast<int>(ubjsonScalar.size()));
  Attributes target;
  EXPECT_FALSE(load(true, stream, target, 0));
}

TEST(JsonArchive, FormatsAndTyping) {
  // No stream is needed, since just the format number and the typing flag are asked for.
  JsonArchive json(nullptr, 0);
  UBJsonArchive ubjson(nullptr, JsonArchive::kTypedObjects);
  EXPECT_EQ(json.getFormat(), 2);
  EXPECT_EQ(ubjson.getFormat(), 3);
  EXPECT_TRUE(json.isUntyped());
  EXPECT_FALSE(ubjson.isUntyped());
}

TEST(JsonArchive, TopLevelArrayIsQueuedUnderTheEmptyName) {
  Attributes target;
  ASSERT_TRUE(loadJson("[1, 2]", target));
  ASSERT_EQ(target.countAttributes(), 1);
  // Starting with "unset" proves that getAttributeName really wrote the empty name and did not
  // simply leave the string alone.
  MutableCString name("unset");
  target.getAttributeName(name, 0);
  EXPECT_TRUE(name.isEmpty());
  AttributeQueue* queue = objectOf<AttributeQueue>(target, "");
  ASSERT_NE(queue, nullptr);
  Variant value;
  ASSERT_TRUE(queue->unqueue(value));
  EXPECT_EQ(value.intValue, 1);
  ASSERT_TRUE(queue->unqueue(value));
  EXPECT_EQ(value.intValue, 2);
  // The third call answers false because unqueue removed the two values, which also shows that the
  // array had no further element.
  EXPECT_FALSE(queue->unqueue(value));
}

TEST(JsonArchive, RepeatedKeys) {
  struct Case {
    int32_t flags;
    std::vector<int64_t> values;
  };
  // With flags 0 the later value replaces the earlier one and a single entry with 2 remains. With
  // kAppendEntries both entries stay, 1 before 2.
  const Case cases[] = {{0, {2}}, {JsonArchive::kAppendEntries, {1, 2}}};
  for (const Case& c : cases) {
    Attributes target;
    ASSERT_TRUE(loadJson(R"({"x": 1, "x": 2})", target, c.flags));
    ASSERT_EQ(target.countAttributes(), static_cast<int>(c.values.size())) << "flags " << c.flags;
    for (size_t index = 0; index < c.values.size(); ++index) {
      MutableCString name;
      Variant value;
      // Reads by index because a lookup by the name "x" could not address the two entries
      // separately.
      target.getAttributeName(name, static_cast<int>(index));
      target.getAttributeValue(value, static_cast<int>(index));
      EXPECT_STREQ(name.str(), "x");
      EXPECT_EQ(value.intValue, c.values[index]) << "flags " << c.flags;
    }
  }
}

TEST(JsonArchive, ReadingKeepsEntriesTheDocumentDoesNotName) {
  Attributes target;
  target.setAttribute("keep", intValue(5), 0);
  target.setAttribute("x", intValue(1), 0);
  ASSERT_TRUE(loadJson(R"({"x": 2, "y": 3})", target));
  // "keep" stays, "x" is overwritten and "y" is added, so loading merges into the target. A caller
  // who wants only the document's entries has to start with an empty list.
  ASSERT_EQ(target.countAttributes(), 3);
  EXPECT_EQ(target.getInt("keep"), 5);
  EXPECT_EQ(target.getInt("x"), 2);
  EXPECT_EQ(target.getInt("y"), 3);
}

TEST(JsonArchive, UnknownTypeIdIsReadAsAnEmptyObjectValue) {
  Attributes target;
  ASSERT_TRUE(loadJson(R"({"o": {"__typeid": "No.Such.Class", "v": 1}, "plain": {"v": 2}})", target,
                       JsonArchive::kTypedObjects));
  const Variant o = valueOf(target, "o");
  // An unknown class still yields a value of the object kind, but with a null pointer. Code that
  // handles object values therefore has to check the pointer as well as the kind.
  EXPECT_EQ(o.valueType(), VariantRecord::kObject);
  EXPECT_EQ(o.object, nullptr);
  // A list without "__typeid" is left as Attributes even in a typed load.
  EXPECT_NE(objectOf<Attributes>(target, "plain"), nullptr);
}

// A typed load resolves the whole target, also lists it held before the
// document was read, whether the document names a class or not.
TEST(JsonArchive, TypedLoadResolvesListsTheTargetHeldBefore) {
  // The first document names no class at all and the second names one under another key. In both
  // cases the list already held under "p" must become an object.
  const char* const documents[] = {R"({"plain": {"v": 1}})", R"({"p2": {"__typeid": "Test.ArchivePoint", "x": 2}})"};
  for (const char* document : documents) {
    Attributes target;
    auto* held = new Attributes;
    held->setAttribute("__typeid", textValue("Test.ArchivePoint"), 0);
    held->setAttribute("x", intValue(9), 0);
    // The held list is handed over before the load, because the load replaces it with the
    // ArchivePoint made from it.
    putObject(target, "p", held);
    ASSERT_TRUE(loadJson(document, target, JsonArchive::kTypedObjects)) << document;
    ArchivePoint* made = objectOf<ArchivePoint>(target, "p");
    ASSERT_NE(made, nullptr) << document;
    EXPECT_EQ(made->x, 9);
  }
  Attributes fresh;
  // Lists inside a queue are resolved too, not just direct entries of the target.
  ASSERT_TRUE(loadJson(R"({"q": [{"__typeid": "Test.ArchivePoint", "x": 5}]})", fresh, JsonArchive::kTypedObjects));
  AttributeQueue* queue = objectOf<AttributeQueue>(fresh, "q");
  ASSERT_NE(queue, nullptr);
  Variant value;
  ASSERT_TRUE(queue->unqueue(value));
  ASSERT_EQ(value.valueType(), VariantRecord::kObject);
  ArchivePoint* queued = castObject<ArchivePoint>(value.object);
  ASSERT_NE(queued, nullptr);
  EXPECT_EQ(queued->x, 5);
}

TEST(JsonArchive, DamagedDocumentsAnswerFalse) {
  // In turn: cut off after a colon, text behind the end, no bytes at all, no JSON, and an array
  // closed by a brace.
  const char* const documents[] = {R"({"a": 1, "b": )", R"({"a": 1} trailing)", "", "not json", R"({"a": [1, 2})"};
  for (const char* document : documents) {
    Attributes target;
    EXPECT_FALSE(loadJson(document, target)) << document;
  }
  Attributes partial;
  ASSERT_FALSE(loadJson(R"({"a": 1, "b": )", partial));
  // Entries go into the target while parsing continues and are not taken back on an error. A
  // caller who needs all or nothing should load into a list of its own first.
  EXPECT_EQ(partial.getInt("a"), 1) << "what was read before the error stays";
}

TEST(JsonArchive, DamagedDocumentLeavesTheObjectUntouched) {
  ArchivePoint point;
  point.x = 7;
  std::string bytes = R"({"x": 1, "y": )";
  MemoryStreamObject stream(bytes.data(), static_cast<int>(bytes.size()));
  JsonArchive archive(&stream, 0);
  EXPECT_FALSE(archive.loadObject("", point));
  // The "x": 1 was complete before the error, yet the object keeps 7. Unlike loadAttributes,
  // loadObject does not pass on entries from a document that failed.
  EXPECT_EQ(point.x, 7);
}

TEST(JsonArchive, TruncatedUBJsonAnswersFalse) {
  Attributes tree;
  tree.setAttribute("name", textValue("value"), 0);
  MemoryStreamObject stream;
  ASSERT_TRUE(save(true, stream, tree, 0));
  std::string bytes = contentsOf(stream);
  // Tries every proper prefix, from no bytes up to all but the last. The full length is left out
  // because that document is valid.
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    std::string truncated = bytes.substr(0, cut);
    MemoryStreamObject input(truncated.data(), static_cast<int>(truncated.size()));
    Attributes target;
    EXPECT_FALSE(load(true, input, target, 0)) << "cut at " << cut;
  }
}

// The framework's memory stream is parsed in place: what it reads is the
// rest of the stream from its position, which it leaves at its end.
TEST(JsonArchive, MemoryStreamIsReadFromItsPositionToItsEnd) {
  std::string bytes = R"(skip{"a": 1, "b": [2, "three"]})";
  MemoryStreamObject stream(bytes.data(), static_cast<int>(bytes.size()));
  // Skips the four bytes of "skip", which would not parse as JSON. Success shows that reading
  // starts at the current position and not at the beginning of the buffer.
  stream.seek(4, IByteStream::kSeekSet);
  JsonArchive archive(&stream, 0);
  Attributes target;
  ASSERT_TRUE(archive.loadAttributes("", target));
  EXPECT_EQ(target.getInt("a"), 1);
  EXPECT_NE(objectOf<AttributeQueue>(target, "b"), nullptr);
  EXPECT_EQ(stream.tell(), stream.getLength());

  Attributes again;
  // The first load left the position at the end and nobody rewinds it, so the same archive now
  // sees an empty document and fails as it would for empty text.
  EXPECT_FALSE(archive.loadAttributes("", again)) << "nothing is left to read";
}

TEST(JsonArchive, IndentedFlagBreaksLines) {
  Attributes tree;
  tree.setAttribute("a", intValue(1), 0);
  tree.setAttribute("b", intValue(2), 0);
  MemoryStreamObject compact;
  MemoryStreamObject indented;
  ASSERT_TRUE(save(false, compact, tree, 0));
  ASSERT_TRUE(save(false, indented, tree, JsonArchive::kIndented));
  EXPECT_EQ(contentsOf(compact).find('\n'), std::string::npos);
  EXPECT_NE(contentsOf(indented).find('\n'), std::string::npos);
  Attributes read;
  // Reads the indented text without kIndented: the flag shapes the output and is not needed for
  // reading.
  ASSERT_TRUE(load(false, indented, read, 0));
  EXPECT_EQ(read.getInt("b"), 2);
}

}  // namespace
}  // namespace QEL
