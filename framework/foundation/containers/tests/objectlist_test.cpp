/*
 * Exercises an owning list of reference-counted objects, above all how its iterators behave when
 * nodes vanish under them. The fixture builds a list of four counted items, and iteratorAfter
 * places iterators at chosen points before a test removes items, clears the list or releases it.
 * The shared destroyed counter shows when items are really freed. An item taken out with remove
 * comes back with the list's reference, so the test has to release it.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "foundation/tests/containerfakes.h"
#include "foundation/tests/failingheap.h"
#include "foundation/containers/objectlist.h"

namespace QEL {
namespace {

using ContainerTesting::CountedItem;
using Testing::FailingHeap;

class ObjectListTest : public ::testing::Test {
 protected:
  // The default member initialisers have run before this body, so the list exists. Each item's
  // only reference goes to the list; the items vector keeps bare pointers for comparison.
  ObjectListTest() {
    list->setOwning(true);
    for (int value : {0, 1, 2, 3}) {  // A B C D
      items.push_back(new CountedItem(value, &destroyed));
      list->add(items.back());
    }
  }
  ~ObjectListTest() override {
    // Null when a test has already released the list itself.
    if (list != nullptr) {
      list->release();
    }
  }

  // An iterator that has handed out count items.
  ObjectListIterator* iteratorAfter(int count) {
    // The caller must release the iterator. A count of 3 returns A, B and C and leaves it standing
    // before D.
    auto* iterator = static_cast<ObjectListIterator*>(list->newIterator());
    for (int i = 0; i < count; ++i) {
      iterator->next();
    }
    return iterator;
  }
  void removeAndRelease(int index) {
    // ASSERT_TRUE leaves only this helper on failure, not the calling test. After the release the
    // pointer kept in items dangles and may only be compared.
    ASSERT_TRUE(list->remove(items[size_t(index)]));
    items[size_t(index)]->release();
  }

  int destroyed = 0;
  ObjectList* list = new ObjectList;
  std::vector<CountedItem*> items;
};

TEST_F(ObjectListTest, EveryIteratorStandingOnARemovedItemMovesOn) {
  ObjectListIterator* first = iteratorAfter(1);   // before B
  ObjectListIterator* second = iteratorAfter(1);  // before B as well
  ObjectListIterator* third = iteratorAfter(3);   // before D
  // Both iterators before B must go on to C, while the one before D keeps its place.
  removeAndRelease(1);
  EXPECT_EQ(first->next(), items[2]);
  EXPECT_EQ(second->next(), items[2]) << "not only the first iterator made";
  EXPECT_EQ(third->next(), items[3]);
  EXPECT_EQ(first->next(), items[3]);
  EXPECT_TRUE(first->done());
  first->release();
  second->release();
  third->release();
}

TEST_F(ObjectListTest, RemovingTheItemJustReturnedLeavesTheWalkIntact) {
  ObjectListIterator* iterator = iteratorAfter(0);
  std::vector<Object*> seen;
  while (!iterator->done()) {
    Object* item = iterator->next();
    seen.push_back(item);
    // By now next has moved on past the returned item, so taking out its node must not disturb the
    // position. D also covers removal with the iterator already at the end.
    if (item == items[1] || item == items[3]) {
      ASSERT_TRUE(list->remove(item));
      item->release();
    }
  }
  EXPECT_EQ(seen, (std::vector<Object*>{items[0], items[1], items[2], items[3]}));
  EXPECT_EQ(list->count(), 2);
  iterator->release();
}

TEST_F(ObjectListTest, OnlyTheIteratorOnTheRemovedNodeMovesWhenAnObjectIsListedTwice) {
  // A has one reference but will have two nodes, so the list must not own while both exist.
  list->setOwning(false);  // A B C D A, borrowing for the duplicate
  list->add(items[0]);
  ObjectListIterator* onSecondA = iteratorAfter(4);
  ObjectListIterator* onFirstA = iteratorAfter(0);
  ASSERT_TRUE(list->remove(items[0]));  // the first node holding A
  EXPECT_EQ(onSecondA->next(), items[0]) << "its node is still in the list";
  EXPECT_EQ(onFirstA->next(), items[1]);
  onSecondA->release();
  onFirstA->release();
  // Takes out the second node of A. Owning is then switched on again so that B, C and D are freed
  // with the list, while A is released by hand.
  list->remove(items[0]);
  list->setOwning(true);
  items[0]->release();
}

TEST_F(ObjectListTest, RemoveAllAndDestructionLeaveEveryIteratorDone) {
  ObjectListIterator* early = iteratorAfter(0);
  ObjectListIterator* late = iteratorAfter(2);
  list->removeAll();
  EXPECT_EQ(destroyed, 4);
  EXPECT_TRUE(early->done());
  EXPECT_TRUE(late->done());
  EXPECT_EQ(late->next(), nullptr);

  list->add(new CountedItem(7, &destroyed));
  early->first();
  EXPECT_EQ(static_cast<CountedItem*>(early->next())->value, 7) << "still bound to the list";

  early->first();
  // The exchange clears the member first, so the fixture's destructor does not release the list
  // again.
  std::exchange(list, nullptr)->release();
  EXPECT_EQ(destroyed, 5);
  EXPECT_TRUE(early->done());
  early->first();
  late->last();
  EXPECT_TRUE(early->done()) << "a list that is gone gives nothing";
  EXPECT_EQ(late->previous(), nullptr);
  early->release();  // must not reach back into the freed list
  late->release();
}

TEST_F(ObjectListTest, AnIteratorReleasedEarlyIsForgotten) {
  ObjectListIterator* kept = iteratorAfter(1);
  // Were a released iterator still known to the list, the removal below would adjust freed memory.
  // The one on the stack ends by leaving its scope instead.
  iteratorAfter(1)->release();
  {
    ObjectListIterator onStack(list);
    onStack.next();
  }
  removeAndRelease(1);
  EXPECT_EQ(kept->next(), items[2]);
  kept->release();
}

TEST_F(ObjectListTest, IteratorMovesBothWays) {
  ObjectListIterator* iterator = iteratorAfter(0);
  iterator->last();
  EXPECT_EQ(iterator->previous(), items[3]);
  EXPECT_EQ(iterator->previous(), items[2]);
  iterator->first();
  EXPECT_EQ(iterator->next(), items[0]);
  iterator->release();
}

TEST_F(ObjectListTest, PositionsWalkTheNodes) {
  EXPECT_EQ(list->count(), 4);
  EXPECT_EQ(list->at(3), items[3]);
  EXPECT_EQ(list->at(4), nullptr);
  EXPECT_EQ(list->at(-2), nullptr);
  EXPECT_EQ(list->getHead()->value, items[0]);
  EXPECT_EQ(list->getTail()->value, items[3]);
}

TEST_F(ObjectListTest, SortedInsertBeforeTheHeadBecomesTheHead) {
  auto* smallest = new CountedItem(-5, &destroyed);
  ASSERT_TRUE(list->addSorted(smallest));
  EXPECT_EQ(list->getHead()->value, smallest);
  EXPECT_EQ(list->getHead()->next->previous, list->getHead());
}

TEST_F(ObjectListTest, AddWithoutMemoryAnswersFalseAndLeavesTheReference) {
  auto* extra = new CountedItem(9, &destroyed);
  {
    // Allocation fails only inside this block; the item was created before it.
    FailingHeap heap;
    EXPECT_FALSE(list->add(extra));
  }
  EXPECT_EQ(list->count(), 4);
  // A refused add neither takes nor drops the reference, so the caller must still release the
  // item.
  EXPECT_EQ(extra->getRetainCount(), 1u);
  extra->release();
}

}  // namespace
}  // namespace QEL
