/*
 * Checks how a tree of stored attributes is turned into live objects. The resolver walks the lists
 * and queues below a root, and a nested list that names a permitted class is replaced, in its own
 * slot, by an instance that has loaded itself from that list. The tests build such trees from
 * small helpers, resolve them, and read the results back by position. Collected warnings and a
 * count of live items, both shared by the whole program, show what was refused and whether
 * anything leaked.
 */
#include <gtest/gtest.h>

#include "foundation/tests/foundationtesting.h"

#include <string>
#include <vector>

#include "foundation/values/attribute.h"
#include "foundation/storage/attributequeue.h"
#include "foundation/storage/attributes.h"
#include "foundation/storage/jsonarchive.h"
#include "foundation/object/storage.h"
#include "foundation/storage/typedobjects.h"
#include "qel/system.h"

namespace QEL {
namespace {

using FoundationTesting::intValue;

// Raised by the TypedItem constructor and lowered by its destructor, subclasses included. Tests
// compare it with a value taken beforehand instead of with zero.
int liveItems = 0;

// Remembers its stored value; refuses values without "value".
class TypedItem : public Object {
  QEL_DECLARE_CLASS(TypedItem)
 public:
  TypedItem() { ++liveItems; }
  int64_t value = 0;
  // Borrowed and only compared by address, to show which archive was handed to load.
  Archive* archiveSeen = nullptr;

  bool load(const Storage& storage) override {
    archiveSeen = storage.getArchive();
    Variant stored;
    if (!storage.getAttributes()->getAttribute(stored, "value")) {
      // Returning false makes the resolver drop this instance, leave a null object in the slot and
      // warn that it was refused.
      return false;
    }
    value = stored.intValue;
    return true;
  }

 protected:
  // Protected, so code outside the class cannot delete an item or put one on the stack; it ends
  // through release.
  ~TypedItem() override { --liveItems; }
};
QEL_DEFINE_CLASS(TypedItem, Object, "Test.TypedItem");
// The comma expression makes the call during static initialization and yields true merely to give
// the constant a value. It must stay below the class definition macro, because initialization
// within one source file runs from top to bottom.
[[maybe_unused]] const bool typedItemIsDocumentValue = (TypedItem::metaClass.markDocumentValue(), true);

// Made from documents by its parent's leave only: never itself.
class UnlistedItem : public TypedItem {
  QEL_DECLARE_CLASS(UnlistedItem)
};
// No markDocumentValue call follows, unlike for its parent. The mark is not inherited, and the
// refusal test relies on that.
QEL_DEFINE_CLASS(UnlistedItem, TypedItem, "Test.UnlistedItem");

// Notes what its "item" held when it was loaded.
class TypedBox : public Object {
  QEL_DECLARE_CLASS(TypedBox)
 public:
  bool itemWasObject = false;

  bool load(const Storage& storage) override {
    Variant item;
    storage.getAttributes()->getAttribute(item, "item");
    // If the box were loaded before its child was resolved, the item would still be an attribute
    // list, the cast would give null and the flag would stay false.
    itemWasObject = item.valueType() == VariantRecord::kObject && castObject<TypedItem>(item.object) != nullptr;
    return true;
  }
};
QEL_DEFINE_CLASS(TypedBox, Object, "Test.TypedBox");
[[maybe_unused]] const bool typedBoxIsDocumentValue = (TypedBox::metaClass.markDocumentValue(), true);

class AbstractTyped : public Object {
  QEL_DECLARE_CLASS(AbstractTyped)
};
QEL_DEFINE_ABSTRACT_CLASS(AbstractTyped, Object, "Test.AbstractTyped");
// Marked although it is abstract, so that its refusal comes from the failed creation and not from
// the allow list.
[[maybe_unused]] const bool abstractTypedIsDocumentValue = (AbstractTyped::metaClass.markDocumentValue(), true);

std::vector<std::string> warnings;

// The text is copied into a string, so the stored warning does not depend on the caller's buffer.
void collectWarning(void*, ModuleRef, const char* text) { warnings.emplace_back(text); }
void dropOutput(void*, const char*) {}

class TypedObjects : public testing::Test {
 protected:
  void SetUp() override {
    warnings.clear();
    // These hooks are set for the program, not for the fixture, so TearDown has to clear them
    // before other tests run.
    QELSetWarningFunction(collectWarning, nullptr);
    QELSetDebugOutputFunction(dropOutput, nullptr);
  }
  void TearDown() override {
    QELSetWarningFunction(nullptr, nullptr);
    QELSetDebugOutputFunction(nullptr, nullptr);
  }

  JsonArchive archive{nullptr, JsonArchive::kTypedObjects};
};


// Passing false adds no reference, so the one from creation travels with the variant. Pair it with
// kAdopt, which lets the container take that reference over; kShare would leave it without an
// owner.
Variant adopted(Object* object) {
  Variant value;
  value.setObject(object->asUnknown(), false);
  return value;
}

// A nested list with "__typeid" (when given) and "value".
Attributes* typedNode(const char* typeName, int64_t value = 1) {
  auto* node = new Attributes;
  if (typeName != nullptr) {
    node->setString(Archive::kTypeIdKey, typeName);
  }
  // Stored after the type name, so the value sits at index 1 in a typed node and at index 0 in an
  // untyped one.
  node->setAttribute("value", intValue(value), 0);
  return node;
}

// Read by position, not by name, so entries that share a name can be told apart.
Variant valueAt(const Attributes& list, int index) {
  Variant value;
  list.getAttributeValue(value, index);
  return value;
}

// Gives null both for a value that is no object and for an object of another class. The pointer is
// borrowed and lasts only while the list keeps the entry.
template <class T>
T* objectAt(const Attributes& list, int index) {
  const Variant value = valueAt(list, index);
  return value.valueType() == VariantRecord::kObject ? castObject<T>(value.object) : nullptr;
}

Variant queueEntry(AttributeQueue& queue, int index) {
  return static_cast<Attribute*>(queue.at(index))->getValue();
}

TEST_F(TypedObjects, ChildrenAreMadeBeforeTheirParent) {
  Attributes root;
  Attributes* box = typedNode("Test.TypedBox");
  box->setAttribute("item", adopted(typedNode("Test.TypedItem", 42)), AttributeFlags::kAdopt);
  root.setAttribute("box", adopted(box), AttributeFlags::kAdopt);

  resolveTypedObjects(root, archive);

  auto* made = objectAt<TypedBox>(root, 0);
  ASSERT_NE(made, nullptr);
  // The flag is set inside the box's own load, so it proves that the inner item already existed at
  // that moment.
  EXPECT_TRUE(made->itemWasObject);
}

TEST_F(TypedObjects, LoadReceivesTheStoredValuesAndTheArchive) {
  Attributes root;
  root.setAttribute("item", adopted(typedNode("Test.TypedItem", 9)), AttributeFlags::kAdopt);
  resolveTypedObjects(root, archive);
  auto* item = objectAt<TypedItem>(root, 0);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->value, 9);
  EXPECT_EQ(item->archiveSeen, &archive);
  // The tree is the sole owner: no reference from making the object is left over.
  EXPECT_EQ(item->getRetainCount(), 1u);
}

TEST_F(TypedObjects, QueueEntriesAreReplacedInPlace) {
  Attributes root;
  auto* queue = new AttributeQueue;
  queue->queue(adopted(typedNode("Test.TypedItem", 1)), AttributeFlags::kAdopt);
  queue->queue(intValue(5), 0);
  queue->queue(adopted(typedNode(nullptr)), AttributeFlags::kAdopt);
  queue->queue(adopted(typedNode("Test.TypedItem", 2)), AttributeFlags::kAdopt);
  root.setAttribute("list", adopted(queue), AttributeFlags::kAdopt);

  resolveTypedObjects(root, archive);

  // Replacing by position keeps all four entries. The first and last become items with the values
  // 1 and 2, while the number and the untyped list between them stay.
  ASSERT_EQ(queue->count(), 4);
  auto* first = castObject<TypedItem>(queueEntry(*queue, 0).object);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->value, 1);
  EXPECT_EQ(queueEntry(*queue, 1).intValue, 5);
  EXPECT_NE(castObject<Attributes>(queueEntry(*queue, 2).object), nullptr) << "no __typeid: stays a list";
  auto* last = castObject<TypedItem>(queueEntry(*queue, 3).object);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->value, 2);
}

TEST_F(TypedObjects, UntypedListsStayButWhatTheyHoldIsResolved) {
  Attributes root;
  // Even with a valid type name the root stays a list. The name takes index 0, which puts the
  // plain list at index 1.
  root.setString(Archive::kTypeIdKey, "Test.TypedItem");
  Attributes* plain = typedNode(nullptr);
  plain->setAttribute("inner", adopted(typedNode("Test.TypedItem", 3)), AttributeFlags::kAdopt);
  root.setAttribute("plain", adopted(plain), AttributeFlags::kAdopt);

  resolveTypedObjects(root, archive);

  EXPECT_EQ(objectAt<Attributes>(root, 1), plain) << "the root itself is never replaced";
  auto* inner = castObject<TypedItem>(valueAt(*plain, 1).object);
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(inner->value, 3);
}

TEST_F(TypedObjects, ClassesThatCannotBeMadeFromADocumentLeaveAnEmptyObjectAndAWarning) {
  struct Case {
    const char* typeName;
    bool hasValue;
    const char* warningPart;
  };
  const Case cases[] = {
      {"No.Such.Class", true, "unknown class"},
      {"Test.AbstractTyped", true, "cannot be made"},
      {"Test.TypedItem", false, "refused"},
      // Classes off the allow list: a subclass of a listed one, and a
      // framework class whose load changes the process.
      {"Test.UnlistedItem", true, "not made from documents"},
      {"Attributes", true, "not made from documents"},
      {"Configuration", true, "not made from documents"},
  };
  for (const Case& c : cases) {
    warnings.clear();
    // Taken anew for each case, so a leak in one would not upset the next.
    const int itemsBefore = liveItems;
    Attributes root;
    Attributes* node = typedNode(c.typeName);
    if (!c.hasValue) {
      // Without its value the node names a permitted class, but TypedItem::load returns false.
      node->removeAttribute("value");
    }
    root.setAttribute("o", adopted(node), AttributeFlags::kAdopt);
    resolveTypedObjects(root, archive);
    const Variant o = valueAt(root, 0);
    EXPECT_EQ(o.valueType(), VariantRecord::kObject) << c.typeName;
    // The slot keeps its object type with a null pointer, so readers must check the pointer as
    // well as the type.
    EXPECT_EQ(o.object, nullptr) << c.typeName;
    ASSERT_EQ(warnings.size(), 1u) << c.typeName;
    EXPECT_NE(warnings[0].find(c.warningPart), std::string::npos) << warnings[0];
    // Matters most for the refused load, where an item was really constructed and has to be
    // destroyed again.
    EXPECT_EQ(liveItems, itemsBefore) << "a refused instance is released";
  }
}

TEST_F(TypedObjects, RepeatedNamesAreEachResolved) {
  Attributes root;
  root.appendAttribute("x", adopted(typedNode("Test.TypedItem", 1)), AttributeFlags::kAdopt);
  // Appending keeps both entries under one name, and the differing values 1 and 2 show that
  // neither was resolved twice or skipped.
  root.appendAttribute("x", adopted(typedNode("Test.TypedItem", 2)), AttributeFlags::kAdopt);
  resolveTypedObjects(root, archive);
  auto* first = objectAt<TypedItem>(root, 0);
  auto* second = objectAt<TypedItem>(root, 1);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(first->value, 1);
  EXPECT_EQ(second->value, 2);
}

TEST_F(TypedObjects, MadeObjectsEndWithTheirTree) {
  const int before = liveItems;
  {
    Attributes root;
    root.setAttribute("a", adopted(typedNode("Test.TypedItem")), AttributeFlags::kAdopt);
    auto* queue = new AttributeQueue;
    queue->queue(adopted(typedNode("Test.TypedItem")), AttributeFlags::kAdopt);
    root.setAttribute("q", adopted(queue), AttributeFlags::kAdopt);
    resolveTypedObjects(root, archive);
    // One item sits directly in the root and one inside the queue, hence two more than before.
    EXPECT_EQ(liveItems, before + 2);
  }
  // Leaving the scope destroys the root, which must release the queue and both items with it.
  EXPECT_EQ(liveItems, before);
}

}  // namespace
}  // namespace QEL
