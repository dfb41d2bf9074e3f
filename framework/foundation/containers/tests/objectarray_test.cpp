/*
 * Exercises ObjectArray as an owning container: how capacity grows, what a refused add or insert
 * leaves behind, how an iterator moves beyond both ends, and what happens when released items
 * change the array. The fixture's array takes over the creation reference of an item it accepts
 * and releases it in removeAll or at its own end, whereas remove hands it back to the test. Items
 * report their destruction to a counter, which exposes lost and doubly released ones. The last
 * test sorts and searches the raw storage with the C library.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "foundation/tests/containerfakes.h"
#include "foundation/tests/failingheap.h"
#include "foundation/containers/objectarray.h"

namespace QEL {
namespace {

using ContainerTesting::CountedItem;
using Testing::FailingHeap;

class ObjectArrayTest : public ::testing::Test {
 protected:
  ObjectArrayTest() { array->setOwning(true); }
  ~ObjectArrayTest() override { array->release(); }

  // The value is the count before the add, so values equal indexes and a later fill carries on
  // from there. A failed ASSERT leaves this helper only, not the calling test.
  void fill(int count) {
    for (int i = 0; i < count; ++i) {
      ASSERT_TRUE(array->add(new CountedItem(array->count(), &destroyed)));
    }
  }
  // The index must be in range and the item a CountedItem, as neither is checked.
  int valueAt(int index) const { return static_cast<CountedItem*>(array->at(index))->value; }

  int destroyed = 0;
  ObjectArray* array = new ObjectArray;
};

TEST_F(ObjectArrayTest, CapacityGrowsByHalfRoundedToTheStepOfTen) {
  // Growth adds half the old capacity and rounds up to a multiple of ten: 10 + 5 = 15 gives 20, 30
  // + 15 = 45 gives 50, 50 + 25 = 75 gives 80. Counts must ascend, because the loop adds only the
  // difference.
  const std::vector<std::pair<int, int>> countToCapacity = {{1, 10}, {10, 10}, {11, 20}, {20, 20},
                                                            {21, 30}, {31, 50}, {51, 80}};
  for (const auto& [count, capacity] : countToCapacity) {
    fill(count - array->count());
    EXPECT_EQ(array->getItems().capacity(), capacity) << count << " items";
  }
}

TEST_F(ObjectArrayTest, CopyGrowsByStepsOfFive) {
  fill(6);
  ObjectArray copy(*array);
  EXPECT_EQ(copy.getItems().growthStep(), 5);
  // Six items rounded up to a multiple of five.
  EXPECT_EQ(copy.getItems().capacity(), 10);
  EXPECT_EQ(copy.count(), 6);
  EXPECT_TRUE(copy.isOwning());
}

TEST_F(ObjectArrayTest, AddThatCannotGrowAnswersFalseAndLeavesTheReference) {
  // Ten items fill the first block exactly, so the next add has to allocate.
  fill(10);
  auto* extra = new CountedItem(10, &destroyed);
  {
    FailingHeap heap;
    EXPECT_FALSE(array->add(extra));
  }
  EXPECT_EQ(array->count(), 10);
  EXPECT_EQ(array->index(extra), -1);
  EXPECT_EQ(extra->getRetainCount(), 1u) << "the caller still holds its reference";
  extra->release();
  EXPECT_EQ(destroyed, 1);
  array->removeAll();
  // The ten stored items plus the extra one released above.
  EXPECT_EQ(destroyed, 11) << "no item released twice, none lost";
}

TEST_F(ObjectArrayTest, InsertAtAcceptsPositionsUpToTheCount) {
  fill(3);  // 0 1 2
  struct Case {
    int index;
    bool accepted;
  };
  // The cases build on each other. From 0 1 2, index 0 gives 100 0 1 2, index 2 gives 100 0 102 1
  // 2, and index 5 equals the count by then and appends. With six items 7 is out of range. A
  // rejected item still belongs to the test.
  for (const Case& c : {Case{0, true}, Case{2, true}, Case{5, true}, Case{7, false}, Case{-1, false}}) {
    auto* item = new CountedItem(100 + c.index, &destroyed);
    EXPECT_EQ(array->insertAt(c.index, item), c.accepted) << "index " << c.index;
    if (!c.accepted) {
      item->release();
    }
  }
  std::vector<int> values;
  for (int i = 0; i < array->count(); ++i) {
    values.push_back(valueAt(i));
  }
  EXPECT_EQ(values, (std::vector<int>{100, 0, 102, 1, 2, 105})) << "index == count appends";

  fill(4);  // exactly full at 10
  auto* item = new CountedItem(0, &destroyed);
  {
    FailingHeap heap(2);
    EXPECT_FALSE(array->insertAt(0, item));
    EXPECT_FALSE(array->addSorted(item));
  }
  EXPECT_EQ(array->count(), 10);
  item->release();
}

TEST_F(ObjectArrayTest, RemoveClosesTheGapAndClearsTheLastSlot) {
  fill(4);
  Object* second = array->at(1);
  EXPECT_TRUE(array->remove(second));
  EXPECT_EQ(array->count(), 3);
  EXPECT_EQ(valueAt(1), 2);
  // Index 3 is past the new count but inside the block, so the raw storage is read to see that no
  // stale pointer remains.
  EXPECT_EQ(array->getItems().items()[3], nullptr);
  // Even an owning array does not release in remove; the reference passes to the caller.
  second->release();
}

TEST_F(ObjectArrayTest, IteratorWalksBothWaysAndReadsNothingOutsideTheItems) {
  fill(3);
  ArrayIterator iterator = array->makeIterator();  // on the stack
  EXPECT_FALSE(iterator.done());
  EXPECT_EQ(iterator.next(), array->at(0));
  EXPECT_EQ(iterator.next(), array->at(1));
  EXPECT_EQ(iterator.next(), array->at(2));
  EXPECT_TRUE(iterator.done());
  // Each step past either end moves the position on, and the way back
  // comes through the same positions.
  EXPECT_EQ(iterator.next(), nullptr);
  // Both directions answer the item at the current position and then step. The extra next() moved
  // from 3 to 4, so two steps back pass 4 and 3 with null before position 2 yields an item.
  EXPECT_EQ(iterator.previous(), nullptr) << "past the end";
  EXPECT_EQ(iterator.previous(), nullptr);
  EXPECT_EQ(iterator.previous(), array->at(2));

  // Starts at position 2. Four steps back end at -2, so next() answers null twice, for -2 and -1,
  // before it reaches item 0.
  iterator.last();
  EXPECT_EQ(iterator.previous(), array->at(2));
  EXPECT_EQ(iterator.previous(), array->at(1));
  EXPECT_EQ(iterator.previous(), array->at(0));
  EXPECT_TRUE(iterator.done());
  EXPECT_EQ(iterator.previous(), nullptr) << "before the start";
  EXPECT_EQ(iterator.next(), nullptr);
  EXPECT_EQ(iterator.next(), nullptr);
  EXPECT_EQ(iterator.next(), array->at(0));

  iterator.first();
  Object* first = array->at(0);
  array->remove(first);
  first->release();
  array->removeAll();
  EXPECT_TRUE(iterator.done()) << "the count is read on every step";
  EXPECT_EQ(iterator.next(), nullptr);
}

// An item that, as it goes, puts a new item into the array that held it.
class RefillingItem : public CountedItem {
 public:
  RefillingItem(int itemValue, int* destroyedCounter, ObjectArray& array)
      : CountedItem(itemValue, destroyedCounter), target(array) {}
  // Runs while removeAll is still releasing. The replacement is a plain CountedItem without a
  // counter, so it neither refills again nor disturbs the tally. The array must outlive the item.
  ~RefillingItem() override { target.add(new CountedItem(100 + value)); }

 private:
  ObjectArray& target;
};

// Items released by removeAll may fill the array again: the items still to
// be released must not lie in a block the growing array let go of.
TEST_F(ObjectArrayTest, ItemsThatRefillTheArrayAsTheyGoLeaveTheRestIntact) {
  for (int i = 0; i < 12; ++i) {
    ASSERT_TRUE(array->add(new RefillingItem(i, &destroyed, *array)));
  }
  array->removeAll();
  EXPECT_EQ(destroyed, 12) << "every item released once";
  ASSERT_EQ(array->count(), 12);
  for (int i = 0; i < 12; ++i) {
    // Values 100 to 111 in order show that the items were released from the front.
    EXPECT_EQ(valueAt(i), 100 + i);
  }
}

TEST(ObjectArraySorting, ComparePointersOrdersLikeTheItems) {
  int destroyed = 0;
  ObjectArray array;
  array.setOwning(true);
  for (int value : {4, 1, 3, 2}) {
    array.add(new CountedItem(value, &destroyed));
  }
  Object** items = array.getItems().items();
  // The comparison function receives the addresses of array slots, that is, pointers to object
  // pointers. Sorting swaps the slots in place and touches no reference count.
  std::qsort(items, size_t(array.count()), sizeof(Object*), compareObjectPointers);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(static_cast<CountedItem*>(array.at(i))->value, i + 1);
  }
  CountedItem key(3);
  // The key must have the same shape as a slot, hence the address of a pointer to it rather than
  // the address of the key itself.
  const Object* keyPointer = &key;
  void* found = std::bsearch(&keyPointer, items, size_t(array.count()), sizeof(Object*), compareObjectPointers);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(*static_cast<Object**>(found), array.at(2));
}

}  // namespace
}  // namespace QEL
