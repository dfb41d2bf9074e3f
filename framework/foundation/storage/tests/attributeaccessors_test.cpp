/*
 * Tests the typed accessors of attribute lists, their script methods and the queue form in which
 * persistent lists are stored. Many cases check reference counts beside values, because the flags
 * decide whether a list shares, adopts or merely borrows an object. Expected counts include the
 * reference a test holds from new, until it releases that reference or a list adopts it. A small
 * persistent class with two fields serves the tests that save and load objects.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "foundation/tests/containerfakes.h"
#include "foundation/values/attribute.h"
#include "foundation/storage/attributequeue.h"
#include "foundation/storage/attributes.h"
#include "foundation/containers/iterator.h"
#include "foundation/storage/persistentattributes.h"
#include "foundation/object/storage.h"

namespace QEL {
namespace {

using ContainerTesting::CountedItem;
using ContainerTesting::FakeMessage;
using ContainerTesting::floatValue;
using ContainerTesting::intValue;
using ContainerTesting::objectValue;
using ContainerTesting::referencesOf;
using ContainerTesting::textValue;

// Turns the library's string into a std::string, which the test macros can compare by content and
// print.
std::string utf8(const String& text) { return MutableCString::fromString(text, kEncodingUtf8).str(); }

// A persistent object with two fields; its save can be told to fail.
class AccessPoint : public Object {
  QEL_DECLARE_CLASS(AccessPoint)
 public:
  bool load(const Storage& storage) override {
    Variant value;
    // A missing field reads as -1. Since the result depends on x alone, loading from an empty list
    // answers false and leaves both fields at -1.
    x = storage.getAttributes()->getAttribute(value, "x") ? value.intValue : -1;
    y = storage.getAttributes()->getAttribute(value, "y") ? value.intValue : -1;
    return x >= 0;
  }
  bool save(const Storage& storage) const override {
    if (failSave) {
      return false;
    }
    Variant value;
    storage.getAttributes()->setAttribute("x", value.setInt(x), 0);
    storage.getAttributes()->setAttribute("y", value.setInt(y), 0);
    return true;
  }

  int64_t x = 0;
  int64_t y = 0;
  bool failSave = false;
};
QEL_DEFINE_CLASS(AccessPoint, Object, nullptr);

// ---- reading ----

TEST(AttributeAccessors, ReadValuesAsTextAndNumbers) {
  Attributes list;
  list.setAttribute("int", intValue(-42), 0);
  list.setAttribute("double", floatValue(-2.75), 0);
  list.setString("text", "hello");
  list.setObjectAttribute("object", new CountedItem(5));

  struct Case {
    const char* name;
    const char* text;
    int64_t number;
  };
  // As a number a double loses its fraction toward zero, so -2.75 reads as -2 although its text
  // keeps it. Text and objects count as 0, and a missing name gives empty text and 0 instead of an
  // error.
  const Case cases[] = {{"int", "-42", -42},    {"double", "-2.75", -2},       {"text", "hello", 0},
                        {"object", "[OBJECT]", 0}, {"missing", "", 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(utf8(list.getString(c.name)), c.text) << c.name;
    EXPECT_STREQ(list.getCString(c.name).str(), c.text) << c.name;
    EXPECT_EQ(list.getInt(c.name), c.number) << c.name;
  }
}

TEST(AttributeAccessors, GetIntHoldsDoublesOutsideTheIntegerRange) {
  // Values beyond the 64-bit range stop at its limits and NaN gives 0. The last row is 2^53 + 1,
  // which a double cannot hold: the literal is already rounded to 9007199254740992 before it is
  // stored.
  const std::pair<double, int64_t> cases[] = {{0.99, 0},
                                              {-0.99, 0},
                                              {1e300, INT64_MAX},
                                              {-1e300, INT64_MIN},
                                              {std::numeric_limits<double>::infinity(), INT64_MAX},
                                              {std::nan(""), 0},
                                              {9007199254740993.0, 9007199254740992}};
  Attributes list;
  for (const auto& [stored, expected] : cases) {
    list.setAttribute("d", floatValue(stored), 0);
    EXPECT_EQ(list.getInt("d"), expected) << stored;
  }
}

TEST(AttributeAccessors, GetStringWithResultAsksObjectsForTheirText) {
  Attributes list;
  list.setObjectAttribute("named", new CountedItem(5));
  list.setObjectAttribute("unnamed", new CountedItem(-1));
  list.setAttribute("number", intValue(12), 0);
  list.setString("text", "plain");

  struct Case {
    const char* name;
    bool found;
    const char* text;
  };
  // The output starts as "before", so the rows that are not found also show that a failed lookup
  // leaves the caller's string untouched. The item made with -1 supplies no text and therefore
  // counts as not found.
  const Case cases[] = {{"named", true, "item5"},
                        {"unnamed", false, "before"},
                        {"number", true, "12"},
                        {"text", true, "plain"},
                        {"missing", false, "before"}};
  for (const Case& c : cases) {
    String text("before");
    EXPECT_EQ(list.getString(c.name, text), c.found) << c.name;
    EXPECT_EQ(utf8(text), c.text) << c.name;
  }

  // Compares the string objects themselves, since equal characters would also pass for a copy.
  Variant stored;
  list.getAttribute(stored, "text");
  String handedOut;
  list.getString("text", handedOut);
  EXPECT_EQ(handedOut.object(), stored.string) << "a text value is handed out as the same string";
}

TEST(AttributeAccessors, GetObjectGivesTheScriptInterfaceWithoutAReference) {
  auto* item = new CountedItem(1);
  Attributes list;
  // Sharing adds the list's reference to the one from new, which makes two. getObject adds none,
  // so its result must not be released and depends on another holder keeping the object alive.
  list.setObject("item", item->asUnknown(), AttributeFlags::kShare);
  list.setAttribute("number", intValue(1), 0);
  EXPECT_EQ(list.getObject("item"), static_cast<IScriptObject*>(item));
  EXPECT_EQ(referencesOf(item), 2u);
  EXPECT_EQ(list.getObject("number"), nullptr);
  EXPECT_EQ(list.getObject("missing"), nullptr);
  list.removeAll();
  // removeAll dropped the list's reference; this gives up the test's own, which is the last.
  item->release();
}

// ---- writing ----

TEST(AttributeAccessors, SettersStoreTheirValuesUnderTheName) {
  Attributes list;
  EXPECT_TRUE(list.setFlag("flag"));
  EXPECT_TRUE(list.setString("text", "abc"));
  EXPECT_TRUE(list.setString("null", nullptr));
  EXPECT_TRUE(list.setStringValue("value", String("xyz")));
  EXPECT_EQ(list.getInt("flag"), 1);
  EXPECT_EQ(utf8(list.getString("text")), "abc");
  EXPECT_EQ(utf8(list.getString("value")), "xyz");

  Variant empty;
  // The entry must exist with string type: getString alone could not tell it from a missing name,
  // which reads as empty text too.
  ASSERT_TRUE(list.getAttribute(empty, "null"));
  EXPECT_EQ(empty.valueType(), VariantRecord::kString) << "null text stores the empty string";
  EXPECT_TRUE(list.getString("null").isEmpty());

  int destroyed = 0;
  auto* item = new CountedItem(1, &destroyed);
  // The count goes from 1 at creation to 2 by sharing. Adopting then passes the creation reference
  // to the list and adds none, so both references belong to entries and removeAll destroys the
  // item exactly once.
  EXPECT_TRUE(list.setObject("shared", item->asUnknown(), AttributeFlags::kShare));
  EXPECT_EQ(referencesOf(item), 2u);
  EXPECT_TRUE(list.setObjectAttribute("adopted", item));
  EXPECT_EQ(referencesOf(item), 2u) << "the list took over the caller's reference";
  list.removeAll();
  EXPECT_EQ(destroyed, 1);
}

// ---- saving and loading objects ----

TEST(AttributeAccessors, SaveObjectStoresANestedListThatLoadObjectReads) {
  AccessPoint source;
  source.x = 3;
  source.y = 4;
  Attributes list;
  EXPECT_TRUE(list.saveObject("point", source));
  // What lies under the name is a list filled by the object's save, not the object itself.
  auto* saved = castObject<Attributes>(list.getObject("point"));
  ASSERT_NE(saved, nullptr);
  EXPECT_EQ(saved->getInt("x"), 3);
  EXPECT_EQ(saved->getInt("y"), 4);

  AccessPoint target;
  // Loading goes the other way and lets the target read its fields from that nested list.
  EXPECT_TRUE(list.loadObject("point", target));
  EXPECT_EQ(target.x, 3);
  EXPECT_EQ(target.y, 4);

  // A refused save must leave no half-filled entry behind, so the name stays unknown to the list.
  source.failSave = true;
  EXPECT_FALSE(list.saveObject("failed", source));
  EXPECT_FALSE(list.contains("failed"));
}

TEST(AttributeAccessors, LoadObjectCopiesFromAStoredObjectOfTheTargetsClass) {
  // Here the object itself is stored instead of a nested list, so loadObject has to take the
  // fields from a live object.
  auto* stored = new AccessPoint;
  stored->x = 7;
  stored->y = 8;
  Attributes list;
  list.setObjectAttribute("point", stored);
  list.setObjectAttribute("other", new CountedItem(1));
  list.setAttribute("number", intValue(1), 0);

  AccessPoint target;
  EXPECT_TRUE(list.loadObject("point", target));
  EXPECT_EQ(target.x, 7);
  EXPECT_EQ(target.y, 8);

  // Zero is a marker: the three refused loads must not touch the target. Had its load run without
  // the fields, x would have become -1.
  target.x = 0;
  EXPECT_FALSE(list.loadObject("other", target)) << "an object of another class";
  EXPECT_FALSE(list.loadObject("number", target));
  EXPECT_FALSE(list.loadObject("missing", target));
  EXPECT_EQ(target.x, 0);

  // An empty nested list is still a valid source, so the target's load does run; it finds no x,
  // sets -1 and answers false.
  auto* empty = new Attributes;
  list.setObjectAttribute("empty", empty);
  EXPECT_FALSE(list.loadObject("empty", target)) << "the target's load result is passed on";
}

// ---- script access ----

TEST(AttributesScript, MethodTableListsTheScriptMethods) {
  // Each row reads name, arguments and return type, joined by bars. The vectors are compared
  // whole, so the order of the table and any additional method count as well.
  const std::vector<std::string> expected = {"countAttributes||int",
                                             "getAttributeName|index: int|string",
                                             "getAttributeValue|index: int|variant",
                                             "getAttribute|name: string|variant",
                                             "setAttribute|name: string, value: variant|bool",
                                             "queueAttribute|id: string, value: variant|bool",
                                             "newQueueIterator|id: string|Iterator",
                                             "contains|id: string|bool"};
  std::vector<std::string> rows;
  // The table has no stored length; an entry with a null name ends it.
  for (const MethodRow* row = Attributes::metaClass.getMethodTable(); row != nullptr && row->name != nullptr;
       ++row) {
    rows.push_back(std::string(row->name) + "|" + row->arguments + "|" + row->returnType);
  }
  EXPECT_EQ(rows, expected);
}

TEST(AttributesScript, InvokeMethodReachesTheList) {
  Attributes list;
  Variant result;

  // Script arguments arrive by position, here the name and then the value, and a bool result comes
  // back as the integer 1 or 0.
  FakeMessage set("setAttribute", {textValue("volume"), floatValue(0.5)});
  ASSERT_TRUE(list.invokeMethod(result, set));
  EXPECT_EQ(result.intValue, 1);
  list.setAttribute("count", intValue(2), 0);

  FakeMessage count("countAttributes");
  ASSERT_TRUE(list.invokeMethod(result, count));
  EXPECT_EQ(result.intValue, 2);

  struct NameCase {
    Variant index;
    const char* name;
  };
  // The list holds volume at index 0 and count at index 1. The double 1.9 is cut to 1, the text
  // "1" is not parsed and counts as 0, and index 5 lies past the end, which gives an empty name
  // while the call itself succeeds.
  const NameCase names[] = {{intValue(1), "count"}, {floatValue(1.9), "count"}, {textValue("1"), "volume"},
                            {intValue(5), ""}};
  for (const NameCase& c : names) {
    FakeMessage call("getAttributeName", {c.index});
    ASSERT_TRUE(list.invokeMethod(result, call));
    String text;
    EXPECT_EQ(utf8(result.toString(text)), c.name);
  }

  FakeMessage valueAt("getAttributeValue", {intValue(0)});
  ASSERT_TRUE(list.invokeMethod(result, valueAt));
  EXPECT_EQ(result.floatValue, 0.5);

  FakeMessage get("getAttribute", {textValue("count")});
  ASSERT_TRUE(list.invokeMethod(result, get));
  EXPECT_EQ(result.intValue, 2);
  // A missing attribute is no failed call: the method is known and runs, and the script receives
  // an empty value. This also shows that the 2 from the previous call does not linger in the
  // result.
  FakeMessage getMissing("getAttribute", {textValue("missing")});
  ASSERT_TRUE(list.invokeMethod(result, getMissing));
  EXPECT_EQ(result.valueType(), VariantRecord::kEmpty);

  FakeMessage has("contains", {textValue("volume")});
  ASSERT_TRUE(list.invokeMethod(result, has));
  EXPECT_EQ(result.intValue, 1);
  // Names are compared with case, so the capital letter makes this another name.
  FakeMessage hasNot("contains", {textValue("Volume")});
  ASSERT_TRUE(list.invokeMethod(result, hasNot));
  EXPECT_EQ(result.intValue, 0);

  // removeAll exists in C++ but not in the method table, so the call is refused and both entries
  // stay.
  FakeMessage unknown("removeAll");
  EXPECT_FALSE(list.invokeMethod(result, unknown));
  EXPECT_EQ(list.countAttributes(), 2);
}

TEST(AttributesScript, ObjectsStoredByScriptsAreSharedAndHandedOutWithAReference) {
  auto* item = new CountedItem(1);
  Attributes list;
  Variant result;
  FakeMessage set("setAttribute", {textValue("item"), objectValue(item)});
  ASSERT_TRUE(list.invokeMethod(result, set));
  // One reference is the test's own and one the list's, since setAttribute called by a script
  // shares the object.
  EXPECT_EQ(referencesOf(item), 2u);

  {
    // The scope ends the variant's ownership: the count is 3 while it lives and falls back to 2 at
    // the brace, which the next block relies on.
    Variant value;
    FakeMessage valueAt("getAttributeValue", {intValue(0)});
    ASSERT_TRUE(list.invokeMethod(value, valueAt));
    EXPECT_TRUE(value.isOwning());
    EXPECT_EQ(referencesOf(item), 3u);
  }
  // Flags of 0 store the pointer without a reference, so the count is still 2 here and the
  // script's value raises it to 3.
  list.setObject("borrowed", item->asUnknown(), 0);
  {
    Variant value;
    FakeMessage valueAt("getAttributeValue", {intValue(1)});
    ASSERT_TRUE(list.invokeMethod(value, valueAt));
    EXPECT_TRUE(value.isOwning()) << "even a borrowed value comes out with a reference";
    EXPECT_EQ(referencesOf(item), 3u);
  }

  EXPECT_TRUE(list.setProperty("prop", objectValue(item)));
  // The three holders are the test, the entry "item" and the entry "prop"; "borrowed" holds none.
  EXPECT_EQ(referencesOf(item), 3u) << "properties share objects";
  EXPECT_TRUE(list.setProperty("number", intValue(3)));
  Variant property;
  EXPECT_TRUE(list.getProperty(property, "number"));
  EXPECT_EQ(property.intValue, 3);
  EXPECT_FALSE(list.getProperty(property, "missing"));
  // Removing the borrowed entry must not release anything. Only the two shared references go,
  // which takes the count from 3 to 1.
  list.removeAll();
  EXPECT_EQ(referencesOf(item), 1u);
  item->release();
}

TEST(AttributesScript, QueueIteratorKeepsTheQueueAliveForTheScript) {
  int destroyed = 0;
  auto* list = new Attributes;
  Variant result;
  FakeMessage queueFirst("queueAttribute", {textValue("q"), objectValue(new CountedItem(1, &destroyed))});
  // The script's own reference goes once the value is stored.
  ASSERT_TRUE(list->invokeMethod(result, queueFirst));
  EXPECT_EQ(result.intValue, 1);
  // From here on the queue alone keeps the item alive, so the destroyed counter shows exactly when
  // the queue goes.
  castObject<Object>(queueFirst.getArg(1).object)->release();
  FakeMessage queueNumber("queueAttribute", {textValue("q"), intValue(2)});
  ASSERT_TRUE(list->invokeMethod(result, queueNumber));

  Variant iteratorValue;
  FakeMessage make("newQueueIterator", {textValue("q")});
  ASSERT_TRUE(list->invokeMethod(iteratorValue, make));
  ASSERT_EQ(iteratorValue.valueType(), VariantRecord::kObject);
  EXPECT_TRUE(iteratorValue.isOwning());
  auto* iterator = castObject<Iterator>(iteratorValue.object);
  ASSERT_NE(iterator, nullptr);
  // The result variant owns the iterator's single reference, so clearing that variant later
  // destroys the iterator.
  EXPECT_EQ(iterator->getRetainCount(), 1u);

  // The last reference to the list goes while the iterator is still in use; the item must survive
  // this.
  list->release();
  EXPECT_EQ(destroyed, 0) << "the iterator still holds the queue";
  auto* first = static_cast<CountedItem*>(iterator->next());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->value, 1);
  // The number 2 yields null yet is stepped over, so null does not mean the end of the queue; done
  // tells that.
  EXPECT_EQ(iterator->next(), nullptr) << "a value that is no object";
  EXPECT_TRUE(iterator->done());
  // Clearing frees the iterator, which lets go of the queue and with it the item.
  iteratorValue.clear();
  EXPECT_EQ(destroyed, 1);

  Attributes empty;
  FakeMessage none("newQueueIterator", {textValue("q")});
  ASSERT_TRUE(empty.invokeMethod(result, none));
  // Without a queue the script gets a value of object type holding null, unlike the empty value
  // returned for a missing attribute.
  EXPECT_EQ(result.valueType(), VariantRecord::kObject);
  EXPECT_EQ(result.object, nullptr);
}

// ---- persistent lists ----

TEST(PersistentAttributes, SaveQueuesEachEntryAndLoadTakesThemBack) {
  PersistentAttributes source;
  source.setString("name", "amp");
  source.setAttribute("gain", floatValue(1.5), 0);
  // Appending keeps the first gain, so the source has four entries under three names.
  source.appendAttribute("gain", intValue(2), 0);
  auto* nested = new Attributes;
  nested->setFlag("flag");
  source.setObjectAttribute("nested", nested);

  Attributes stored;
  EXPECT_TRUE(source.save(Storage(stored)));
  // All four entries sit in one queue under the empty name, and a queue counts as a single
  // attribute.
  ASSERT_EQ(stored.countAttributes(), 1);
  Iterator* entries = stored.newQueueIterator("", Attribute::metaClass);
  ASSERT_NE(entries, nullptr);
  std::vector<std::string> names;
  while (!entries->done()) {
    // The queue's own entries are unnamed; their values are the saved entries themselves.
    auto* queued = static_cast<Attribute*>(entries->next());
    EXPECT_STREQ(queued->getName().str(), "");
    auto* saved = castObject<Attribute>(queued->getValue().object);
    ASSERT_NE(saved, nullptr);
    // One reference belongs to the source's list and one to the queue, so saving copied no entry.
    EXPECT_EQ(referencesOf(saved), 2u) << "shared with the source list";
    names.push_back(saved->getName().str());
  }
  entries->release();
  // The queue keeps the order of the list and both gain entries; the duplicates only merge on
  // loading.
  EXPECT_EQ(names, (std::vector<std::string>{"name", "gain", "gain", "nested"}));

  PersistentAttributes loaded;
  // An entry from before the load, to show that load replaces the contents instead of adding to
  // them.
  loaded.setFlag("old");
  EXPECT_TRUE(loaded.load(Storage(stored)));
  EXPECT_FALSE(loaded.contains("old"));
  EXPECT_EQ(loaded.countAttributes(), 3) << "repeated names collapse into one entry";
  EXPECT_EQ(utf8(loaded.getString("name")), "amp");
  // The entries are set in queue order, so the later gain of 2 replaces 1.5.
  EXPECT_EQ(loaded.getInt("gain"), 2);
  EXPECT_EQ(castObject<Attributes>(loaded.getObject("nested")), nested) << "values are shared, not copied";
  Variant value;
  EXPECT_FALSE(stored.unqueueAttribute("", value)) << "loading drains the queue";

  // A storage made without a list offers nothing to read or write, and both directions report that
  // as false.
  EXPECT_FALSE(loaded.load(Storage()));
  EXPECT_FALSE(source.save(Storage()));
}

TEST(PersistentAttributes, LoadSkipsQueuedValuesThatAreNoEntries) {
  Attributes stored;
  // Queues a plain number and an object of another class ahead of the real entry. If load stopped
  // at the first value that is no Attribute, "kept" would never arrive.
  stored.queueAttribute("", intValue(1), 0);
  stored.queueObject("", new CountedItem(1), AttributeFlags::kAdopt);
  auto* entry = new Attribute("kept");
  entry->setValue(intValue(5), 0);
  // Adopting hands over the reference from new, so the test releases nothing itself.
  stored.queueObject("", entry, AttributeFlags::kAdopt);

  PersistentAttributes loaded;
  EXPECT_TRUE(loaded.load(Storage(stored)));
  // The two foreign values are dropped without making the load fail.
  EXPECT_EQ(loaded.countAttributes(), 1);
  EXPECT_EQ(loaded.getInt("kept"), 5);
}

}  // namespace
}  // namespace QEL
