// Behaviour that every container shares, run over each concrete class.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "foundation/tests/containerfakes.h"
#include "foundation/containers/containeriterator.h"
#include "foundation/containers/objectarray.h"
#include "foundation/object/objectholder.h"
#include "foundation/containers/objectlinkedlist.h"
#include "foundation/containers/objectlist.h"
#include "foundation/containers/objectstack.h"
#include "foundation/object/storage.h"

namespace QEL {
namespace {

using ContainerTesting::CountedItem;
using ContainerTesting::FakeMessage;
using ContainerTesting::QueueList;

// Runs every typed test once per class in ContainerClasses. The container starts with one
// reference, which TearDown gives back; a test that releases it earlier must set the pointer to
// null. The items add to destroyed when they go, so it has to outlive them, and releasing in
// TearDown, before the fixture's members are gone, ensures that.
template <class C>
class ContainerTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (container != nullptr) {
      container->release();
    }
  }

  // Adds items with the values; the container owns them when owning is set.
  std::vector<CountedItem*> fill(std::vector<int> values, bool owning = true) {
    container->setOwning(owning);
    std::vector<CountedItem*> items;
    for (int value : values) {
      auto* item = new CountedItem(value, &destroyed);
      // An EXPECT is needed because gtest's ASSERT macros work only in functions that return void.
      EXPECT_TRUE(container->add(item));
      items.push_back(item);
    }
    return items;
  }

  std::vector<int> valuesOf(const Container& c) const {
    std::vector<int> values;
    // A heap iterator comes with a reference for the caller, hence the release after the walk. The
    // cast requires that all items are CountedItems and none is null.
    Iterator* iterator = c.newIterator();
    while (!iterator->done()) {
      values.push_back(static_cast<CountedItem*>(iterator->next())->value);
    }
    iterator->release();
    return values;
  }

  C* container = new C;
  int destroyed = 0;
};

using ContainerClasses = ::testing::Types<ObjectArray, ObjectList, ObjectStack>;
TYPED_TEST_SUITE(ContainerTest, ContainerClasses);

// Uses containers of its own, since each round releases one. Item 1 is taken out first and so
// belongs to the test again. Releasing the container then destroys items 0 and 2 if it is owning
// and none otherwise; the test releases what is left, and both rounds end at 3.
TYPED_TEST(ContainerTest, OwningReleasesEachItemOnceAndBorrowingNone) {
  for (bool owning : {true, false}) {
    this->destroyed = 0;
    auto* c = new TypeParam;
    c->setOwning(owning);
    std::vector<CountedItem*> items;
    for (int i = 0; i < 3; ++i) {
      items.push_back(new CountedItem(i, &this->destroyed));
      ASSERT_TRUE(c->add(items.back()));
    }
    EXPECT_TRUE(c->remove(items[1]));
    EXPECT_FALSE(c->remove(items[1])) << "already gone";
    EXPECT_EQ(this->destroyed, 0) << "remove never releases";
    EXPECT_EQ(items[1]->getRetainCount(), 1u);
    c->release();
    EXPECT_EQ(this->destroyed, owning ? 2 : 0) << (owning ? "owning" : "borrowing");
    items[1]->release();
    if (!owning) {
      EXPECT_EQ(items[0]->getRetainCount(), 1u);
      items[0]->release();
      items[2]->release();
    }
    EXPECT_EQ(this->destroyed, 3);
  }
}

TYPED_TEST(ContainerTest, RemoveAllReleasesWhenOwningAndEmpties) {
  this->fill({1, 2, 3});
  this->container->removeAll();
  EXPECT_EQ(this->destroyed, 3);
  EXPECT_TRUE(this->container->isEmpty());
  EXPECT_EQ(this->container->count(), 0);
  EXPECT_EQ(this->container->at(0), nullptr);

  // The same container is filled again, now borrowing. The counter therefore stays at 3 when it is
  // emptied, and the test has to release the item itself.
  auto items = this->fill({4}, false);
  this->container->removeAll();
  EXPECT_EQ(this->destroyed, 3);
  items[0]->release();
}

// The value 20 sits at positions 1 and 3, which tells the two kinds of search apart: looking for
// the pointer items[3] gives 3, while looking for an equal of probe gives 1. The probes live on
// the stack and are never added, so no container can release them.
TYPED_TEST(ContainerTest, PositionsAndLookups) {
  auto items = this->fill({10, 20, 30, 20});
  Container& c = *this->container;
  EXPECT_EQ(c.count(), 4);
  EXPECT_FALSE(c.isEmpty());
  EXPECT_EQ(c.at(0), items[0]);
  EXPECT_EQ(c.at(3), items[3]);
  EXPECT_EQ(c.at(4), nullptr);
  EXPECT_EQ(c.at(-1), nullptr);

  CountedItem probe(20);
  EXPECT_EQ(c.index(items[3]), 3);
  EXPECT_EQ(c.index(&probe), -1) << "index is identity";
  EXPECT_EQ(c.indexEqual(&probe), 1) << "the first equal item";
  EXPECT_EQ(c.findEqual(&probe), items[1]);
  CountedItem absent(99);
  EXPECT_EQ(c.indexEqual(&absent), -1);
  EXPECT_EQ(c.findEqual(&absent), nullptr);
  EXPECT_EQ(c.indexEqual(nullptr), -1);
  EXPECT_EQ(c.findEqual(nullptr), nullptr);
}

TYPED_TEST(ContainerTest, SortedInsertGoesAfterEquals) {
  Container& c = *this->container;
  c.setOwning(true);
  // The list grows as 5, then 1 5, then 1 3 5, then 1 3 3 5, then 1 3 3 5 9, and the final 0 goes
  // to the front. This covers inserting at the head, in the middle and behind the tail.
  for (int value : {5, 1, 3, 3, 9, 0}) {
    ASSERT_TRUE(c.addSorted(new CountedItem(value, &this->destroyed)));
  }
  EXPECT_EQ(this->valuesOf(c), (std::vector<int>{0, 1, 3, 3, 5, 9}));
  auto* late = new CountedItem(3, &this->destroyed);
  ASSERT_TRUE(c.addSorted(late));
  // The new 3 passes 0, 1, 3 and 3 and stops at 5, which stands at 4. The null that follows is
  // refused, so the count is 6 plus this one.
  EXPECT_EQ(c.index(late), 4) << "behind the two items that compare equal";
  EXPECT_FALSE(c.addSorted(nullptr));
  EXPECT_EQ(c.count(), 7);
}

TYPED_TEST(ContainerTest, SortedInsertByAddressKeepsAddressOrder) {
  Container& c = *this->container;
  // Object 3 is added twice, so an owning container would release it twice. Borrowing leaves one
  // release per object to the loop at the end.
  c.setOwning(false);
  std::vector<Object*> objects;
  for (int i = 0; i < 6; ++i) {
    objects.push_back(Object::createInstance());
  }
  for (int i : {3, 0, 5, 1, 4, 2, 3}) {
    ASSERT_TRUE(c.addSorted(objects[size_t(i)]));
  }
  for (int i = 1; i < c.count(); ++i) {
    // Equality has to be allowed, because the two entries for object 3 end up side by side.
    EXPECT_LE(c.at(i - 1), c.at(i));
  }
  EXPECT_EQ(c.count(), 7);
  c.removeAll();
  for (Object* object : objects) {
    object->release();
  }
}

TYPED_TEST(ContainerTest, CloneCopiesOwnedItemsAndSharesBorrowedOnes) {
  auto items = this->fill({1, 2, 3});
  Object* copy = this->container->clone();
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(copy->isClass(TypeParam::metaClass)) << "a clone keeps its class";
  auto* owned = static_cast<TypeParam*>(copy);
  EXPECT_TRUE(owned->isOwning());
  EXPECT_EQ(this->valuesOf(*owned), (std::vector<int>{1, 2, 3}));
  EXPECT_NE(owned->at(0), items[0]) << "owned items are cloned";
  // Cloning took no reference to the original, so it still has just the one the container holds.
  // The copies report to the same counter, which is why releasing the clone brings it to 3 while
  // the originals live on.
  EXPECT_EQ(items[0]->getRetainCount(), 1u);
  owned->release();
  EXPECT_EQ(this->destroyed, 3) << "the clone releases its own copies";

  // Ownership is not set here, so this container borrows items that the fixture's container still
  // owns. Neither it nor its clone may change their reference counts, and the counter stays where
  // the first half left it.
  auto* borrowing = new TypeParam;
  borrowing->add(items[0]);
  borrowing->add(items[2]);
  auto* shared = static_cast<TypeParam*>(borrowing->clone());
  EXPECT_FALSE(shared->isOwning());
  EXPECT_EQ(shared->at(0), items[0]) << "borrowed items are shared, not cloned";
  EXPECT_EQ(shared->at(1), items[2]);
  EXPECT_EQ(items[0]->getRetainCount(), 1u);
  shared->release();
  borrowing->release();
  EXPECT_EQ(this->destroyed, 3) << "nothing is cloned that no one would release";
}

TYPED_TEST(ContainerTest, CopyIntoItselfAddsEachItemOnce) {
  this->fill({1, 2, 3});
  this->container->copyFrom(*this->container);
  std::vector<int> values = this->valuesOf(*this->container);
  // Sorted because the test asks only that each value is there twice, not where the copies are
  // placed.
  std::sort(values.begin(), values.end());
  EXPECT_EQ(values, (std::vector<int>{1, 1, 2, 2, 3, 3}));
  this->container->release();
  // Keeps TearDown from releasing the container a second time.
  this->container = nullptr;
  EXPECT_EQ(this->destroyed, 6) << "the copies are owned like the originals";
}

// Follows the references through a round trip. After saving, each item has two, one from the
// container and one from the queue. Releasing the container leaves the queue's, and loading moves
// that one into the new container without adding another. The loaded pointers are therefore the
// very same objects, and they go when the new container does.
TYPED_TEST(ContainerTest, SaveThenLoadRestoresTheItemsInOrder) {
  auto items = this->fill({7, 8, 9});
  QueueList list;
  Storage storage(list);
  EXPECT_TRUE(this->container->save(storage));
  ASSERT_EQ(list.values.count("count"), 1u);
  EXPECT_EQ(list.values["count"].intValue, 3);
  ASSERT_EQ(list.queues["items"].size(), 3u);
  EXPECT_EQ(items[0]->getRetainCount(), 2u) << "each queued entry holds its own reference";

  this->container->release();
  this->container = nullptr;
  EXPECT_EQ(this->destroyed, 0) << "the list still holds them";

  auto* loaded = new TypeParam;
  EXPECT_TRUE(loaded->load(storage));
  EXPECT_TRUE(loaded->isOwning());
  EXPECT_TRUE(list.queues["items"].empty());
  EXPECT_EQ(loaded->at(0), items[0]);
  EXPECT_EQ(loaded->at(2), items[2]);
  EXPECT_EQ(items[1]->getRetainCount(), 1u) << "the queue's reference passed to the container";
  loaded->release();
  EXPECT_EQ(this->destroyed, 3);
}

TYPED_TEST(ContainerTest, LoadStopsAtTheFirstValueThatIsNoObject) {
  QueueList list;
  auto* first = new CountedItem(1, &this->destroyed);
  auto* third = new CountedItem(3, &this->destroyed);
  // Adopting hands the list the item's only reference, so the test does not release it.
  list.queueAttribute("items", ContainerTesting::objectValue(first), AttributeFlags::kAdopt);
  list.queueAttribute("items", ContainerTesting::textValue("not an object"), 0);
  list.queueAttribute("items", ContainerTesting::objectValue(third), AttributeFlags::kAdopt);

  EXPECT_TRUE(this->container->load(Storage(list)));
  // Loading takes the first object, then takes out the text and stops there, still reporting
  // success. The third entry is left in the queue and is destroyed by the list's removeAll below,
  // while the first is alive in the container until TearDown.
  EXPECT_EQ(this->container->count(), 1);
  EXPECT_EQ(this->container->at(0), first);
  EXPECT_EQ(list.queues["items"].size(), 1u) << "the string was taken out and dropped";

  Storage empty;
  EXPECT_FALSE(this->container->load(empty)) << "no list to read";
  EXPECT_FALSE(this->container->save(empty));
  list.removeAll();
  EXPECT_EQ(this->destroyed, 1) << "the entry after the string stayed with the list";
}

TYPED_TEST(ContainerTest, ScriptPropertyAndMethods) {
  auto items = this->fill({0, 1, -1, 11});
  Container& c = *this->container;
  Variant value;
  ASSERT_TRUE(c.getProperty(value, "count"));
  EXPECT_EQ(value.intValue, 4);
  // Property names are case-sensitive.
  EXPECT_FALSE(c.getProperty(value, "Count"));

  struct AtCase {
    Variant argument;
    Object* expected;
  };
  // A float loses its fraction, so 3.9 gives position 3, and a text is not parsed but counts as 0.
  // The last case checks for narrowing: 1 shifted left by 33 would become 0 in 32 bits and wrongly
  // give items[0]. Positions out of range give an object value that holds null.
  const AtCase atCases[] = {{ContainerTesting::intValue(1), items[1]},    {ContainerTesting::floatValue(3.9), items[3]},
                            {ContainerTesting::textValue("3"), items[0]}, {ContainerTesting::intValue(4), nullptr},
                            {ContainerTesting::intValue(-1), nullptr},    {ContainerTesting::intValue(1LL << 33), nullptr}};
  for (const AtCase& atCase : atCases) {
    FakeMessage call("at", {atCase.argument});
    Variant result;
    ASSERT_TRUE(c.invokeMethod(result, call));
    EXPECT_EQ(result.valueType(), VariantRecord::kObject);
    EXPECT_FALSE(result.isOwning());
    EXPECT_EQ(castObject<Object>(result.object), atCase.expected);
  }

  struct FindCase {
    Variant argument;
    Object* expected;
  };
  CountedItem key(11);
  // An object argument is matched by equality and a text by the item's name, case included. A
  // number is no key at all, even though an item with the value 1 exists. An item with the value
  // -1 is present too, yet the text item-1 does not find it.
  const FindCase findCases[] = {{ContainerTesting::objectValue(&key), items[3]},
                                {ContainerTesting::textValue("item1"), items[1]},
                                {ContainerTesting::textValue("ITEM1"), nullptr},
                                {ContainerTesting::textValue(""), nullptr},
                                {ContainerTesting::textValue("item-1"), nullptr},
                                {ContainerTesting::intValue(1), nullptr}};
  for (const FindCase& findCase : findCases) {
    FakeMessage call("findEqual", {findCase.argument});
    Variant result;
    ASSERT_TRUE(c.invokeMethod(result, call));
    EXPECT_FALSE(result.isOwning());
    // A miss need not come back as an object value, so the type is tested before the pointer is
    // read.
    EXPECT_EQ(result.valueType() == VariantRecord::kObject ? castObject<Object>(result.object) : nullptr,
              findCase.expected);
  }

  FakeMessage unknown("sort");
  Variant result;
  EXPECT_FALSE(c.invokeMethod(result, unknown));
}

TYPED_TEST(ContainerTest, ScriptIteratorKeepsTheContainerAlive) {
  this->fill({4, 5});
  FakeMessage newIterator("newIterator");
  Variant result;
  ASSERT_TRUE(this->container->invokeMethod(result, newIterator));
  ASSERT_TRUE(result.isOwning());
  auto* iterator = castObject<Iterator>(result.object);
  ASSERT_NE(iterator, nullptr);
  EXPECT_EQ(iterator->getRetainCount(), 1u) << "the result holds the only reference";

  // The pointer is already null when the release happens, so TearDown leaves the container alone.
  // From here on only the iterator keeps it alive.
  std::exchange(this->container, nullptr)->release();
  EXPECT_EQ(this->destroyed, 0);

  std::vector<int> seen;
  FakeMessage done("done");
  FakeMessage next("next");
  for (;;) {
    Variant isDone;
    ASSERT_TRUE(iterator->invokeMethod(isDone, done));
    if (isDone.intValue != 0) {
      break;
    }
    Variant item;
    ASSERT_TRUE(iterator->invokeMethod(item, next));
    // The script gets the item without a reference, so the value must not outlive the container.
    EXPECT_FALSE(item.isOwning());
    seen.push_back(static_cast<CountedItem*>(castObject<Object>(item.object))->value);
  }
  EXPECT_EQ(seen, (std::vector<int>{4, 5}));
  // Drops the only reference to the iterator; the container and then both items follow, which
  // takes the counter from 0 to 2.
  result.clear();
  EXPECT_EQ(this->destroyed, 2) << "the container went with the iterator";
}

// Makes the same walk through the interfaces alone. Both the queried interface and the iterator
// come with a reference, and the last check shows that releasing the two leaves only the fixture's
// own.
TYPED_TEST(ContainerTest, InterfaceIteratorWalksEveryItem) {
  auto items = this->fill({1, 2, 3});
  IContainer* face = nullptr;
  ASSERT_EQ(queryInterfaceOf(this->container->asUnknown(), &face), kResultOk);
  IIterator* iterator = face->createIterator();
  ASSERT_NE(iterator, nullptr);
  std::vector<IScriptObject*> seen;
  while (!iterator->done()) {
    seen.push_back(iterator->nextObject());
  }
  EXPECT_EQ(seen, (std::vector<IScriptObject*>{items[0], items[1], items[2]}));
  // Asking beyond the end is allowed and gives null.
  EXPECT_EQ(iterator->nextObject(), nullptr);
  iterator->release();
  face->release();
  EXPECT_EQ(this->container->getRetainCount(), 1u);
}

// Creates each class from its record alone, as code that knows no concrete type would. Container
// and Iterator have records as well, but asking those for an object gives null.
TEST(ContainerClassRecords, ConcreteClassesAreMadeByNameAndTheBasesAreAbstract) {
  for (const MetaClass* record : {&ObjectArray::metaClass, &ObjectList::metaClass, &ObjectStack::metaClass}) {
    Object* made = record->createObject();
    ASSERT_NE(made, nullptr) << record->getClassName();
    EXPECT_TRUE(made->isClass(*record));
    EXPECT_TRUE(made->canCast(Container::metaClass));
    EXPECT_STREQ(record->getNamespace(), "QEL");
    made->release();
  }
  EXPECT_TRUE(ObjectStack::metaClass.isKindOf(&ObjectList::metaClass));
  EXPECT_EQ(Container::metaClass.createObject(), nullptr);
  EXPECT_EQ(Iterator::metaClass.createObject(), nullptr);
}

// Passes over odd values, as the application's filtering iterators do.
class EvenOnly : public WrappingIterator {
 public:
  using WrappingIterator::WrappingIterator;
  // Can return null although done was false just before: when only odd values remain, the loop
  // uses them up and finds nothing. Callers must therefore check the result as well as done.
  Object* next() override {
    while (!done()) {
      // The qualified call goes to the wrapped iterator; a plain next would call this method again
      // without end.
      auto* item = static_cast<CountedItem*>(WrappingIterator::next());
      if (item != nullptr && item->value % 2 == 0) {
        return item;
      }
    }
    return nullptr;
  }
};

// Shows that a walk through the IIterator interface reaches the overridden next and not the
// wrapped iterator directly.
TEST(WrappingIterators, InterfaceWalkGoesThroughTheSubclassFilter) {
  int destroyed = 0;
  auto* array = new ObjectArray;
  array->setOwning(true);
  for (int value : {1, 2, 3, 4, 5}) {
    array->add(new CountedItem(value, &destroyed));
  }
  auto* filter = new EvenOnly(array->newIterator());
  std::vector<int> seen;
  IIterator* face = filter->asIterator();
  while (!face->done()) {
    // The null check matters on the last round: after 4, the value 5 is still ahead, so done is
    // false, but the filter skips it and returns null.
    if (IScriptObject* item = face->nextObject()) {
      seen.push_back(static_cast<CountedItem*>(item)->value);
    }
  }
  EXPECT_EQ(seen, (std::vector<int>{2, 4}));

  filter->first();
  EXPECT_EQ(static_cast<CountedItem*>(filter->next())->value, 2);
  filter->last();
  // Only next is overridden, so walking backwards from the end gives the odd 5.
  EXPECT_EQ(static_cast<CountedItem*>(filter->previous())->value, 5) << "previous forwards unfiltered";
  filter->release();

  // Without an iterator to wrap, the filter is done from the start.
  auto* empty = new EvenOnly(nullptr);
  EXPECT_TRUE(empty->done());
  EXPECT_EQ(empty->next(), nullptr);
  empty->release();
  array->release();
  EXPECT_EQ(destroyed, 5);
}

TEST(SmallHolders, LinkedObjectsAreReleasedOnceAndHoldersKeepTheirPointer) {
  int destroyed = 0;
  ObjectLinkedList list;
  auto* kept = new CountedItem(1, &destroyed);
  // The second reference is for the test, since append takes over the first.
  kept->retain();
  EXPECT_TRUE(list.append(kept));
  EXPECT_TRUE(list.append(new CountedItem(2, &destroyed)));
  EXPECT_EQ(list.getHead()->next, list.getTail());
  list.removeAll();
  EXPECT_TRUE(list.isEmpty());
  EXPECT_EQ(list.getTail(), nullptr);
  // The item with the value 2 had only the list's reference and is destroyed; kept loses one of
  // its two and survives.
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(kept->getRetainCount(), 1u);

  IUnknown* keptUnknown = kept->asUnknown();  // kept is gone after the release below
  ObjectHolder holder{nullptr, keptUnknown};
  holder.release();
  EXPECT_EQ(destroyed, 2);
  EXPECT_EQ(holder.object, keptUnknown) << "the holder's owner clears the pointer";
}

}  // namespace
}  // namespace QEL
