/*
 * Checks how Vector chooses its capacity, shifts elements and owns its block, and how LinkedList
 * keeps its links in both directions. Small integers cast to pointers serve as elements, so
 * contents can be compared without any objects behind them. The tests with a failing heap show
 * that a refused allocation leaves the container as it was.
 */
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "foundation/tests/failingheap.h"
#include "foundation/containers/linkedlist.h"
#include "foundation/base/vector.h"

namespace QEL {
namespace {

using Testing::FailingHeap;

// The results are only compared and must not be dereferenced.
Pointer pointerTo(intptr_t value) { return reinterpret_cast<Pointer>(value); }

void fill(Vector<Pointer>& vector, int count) {
  for (int i = 0; i < count; ++i) {
    // Element i holds i + 1, so no element is null and each differs from a cleared slot or an
    // out-of-range answer.
    ASSERT_TRUE(vector.add(pointerTo(i + 1)));
  }
}

struct ResizeCase {
  int step;
  int wanted;
  int expectedCapacity;
};

TEST(VectorResize, RoundsUpToTheGrowthStep) {
  // The capacity is the smallest multiple of the step that holds the wanted number: step 3 with 7
  // wanted gives 9, while step 1 gives exactly 7.
  const ResizeCase cases[] = {{5, 1, 5}, {5, 5, 5}, {5, 6, 10}, {10, 1, 10}, {10, 11, 20}, {3, 7, 9}, {1, 7, 7}};
  for (const ResizeCase& c : cases) {
    Vector<Pointer> vector(c.step);
    EXPECT_TRUE(vector.resize(c.wanted));
    EXPECT_EQ(vector.capacity(), c.expectedCapacity) << "step " << c.step << ", wanted " << c.wanted;
    // Resizing reserves slots but adds no elements.
    EXPECT_EQ(vector.count(), 0);
  }
}

TEST(VectorResize, SameOrRoundingToTheSameCapacityKeepsTheBlock) {
  Vector<Pointer> vector(10);
  fill(vector, 3);
  const Pointer* block = vector.items();
  EXPECT_TRUE(vector.resize(10));
  EXPECT_TRUE(vector.resize(7));  // rounds up to 10
  // The same address proves that nothing was reallocated, so pointers into the elements stay
  // valid.
  EXPECT_EQ(vector.items(), block);
  EXPECT_EQ(vector.capacity(), 10);
  EXPECT_EQ(vector.count(), 3);
}

TEST(VectorResize, ZeroOrNegativeFreesAndEmpties) {
  for (int wanted : {0, -1, INT_MIN}) {
    Vector<Pointer> vector(5);
    fill(vector, 4);
    EXPECT_TRUE(vector.resize(wanted));
    EXPECT_EQ(vector.items(), nullptr);
    EXPECT_EQ(vector.count(), 0);
    EXPECT_EQ(vector.capacity(), 0);
    // With the capacity at 0, this add has to allocate a new block.
    EXPECT_TRUE(vector.add(pointerTo(9))) << "usable again after being emptied";
  }
}

TEST(VectorResize, ShrinkingBelowTheCountKeepsTheFirstElements) {
  Vector<Pointer> vector(5);
  fill(vector, 8);
  // Eight elements lie in a capacity of 10. The wanted 4 rounds up to 5, so five elements stay
  // rather than four, and only 6, 7 and 8 are dropped.
  EXPECT_TRUE(vector.resize(4));
  EXPECT_EQ(vector.capacity(), 5);
  EXPECT_EQ(vector.count(), 5);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(vector.at(i), pointerTo(i + 1));
  }
}

TEST(VectorResize, FailureLeavesTheVectorAsItWas) {
  Vector<Pointer> vector(5);
  fill(vector, 5);
  const Pointer* block = vector.items();
  {
    FailingHeap heap;
    // A capacity of 20 needs a new block, so the old one must not be given up before the new one
    // is there.
    EXPECT_FALSE(vector.resize(20));
  }
  EXPECT_EQ(vector.items(), block);
  EXPECT_EQ(vector.capacity(), 5);
  EXPECT_EQ(vector.count(), 5);
  EXPECT_EQ(vector.at(4), pointerTo(5));

  // A capacity that cannot be counted in an int is refused without asking the heap.
  Vector<Pair> pairs(10);
  // Rounding 2147483647 up to a multiple of 10 would give 2147483650, more than an int holds.
  EXPECT_FALSE(pairs.resize(INT_MAX));
  EXPECT_EQ(pairs.capacity(), 0);
}

TEST(VectorGrowth, OneMoreGrowsByHalfRoundedToTheStep) {
  struct Case {
    int step;
    std::vector<int> capacities;  // after each reallocation
  };
  // The first add allocates one step. After that the capacity grows by half and is rounded up:
  // with step 10, 30 becomes 45 and so 50; with step 5, 15 becomes 22 and so 25.
  const Case cases[] = {{10, {10, 20, 30, 50, 80}}, {5, {5, 10, 15, 25, 40}}};
  for (const Case& c : cases) {
    Vector<Pointer> vector(c.step);
    std::vector<int> seen;
    while (seen.size() < c.capacities.size()) {
      const int before = vector.capacity();
      ASSERT_TRUE(vector.add(pointerTo(vector.count() + 1)));
      if (vector.capacity() != before) {
        // A changed capacity means this add reallocated, and the count shows that every old slot
        // was in use before it.
        EXPECT_EQ(vector.count(), before + 1) << "grows only when full";
        seen.push_back(vector.capacity());
      }
    }
    EXPECT_EQ(seen, c.capacities) << "step " << c.step;
  }
}

TEST(VectorGrowth, FailedAddStoresNothing) {
  Vector<Pointer> vector(5);
  fill(vector, 5);
  {
    FailingHeap heap(2);
    // All five slots are taken, so both calls must grow the block before they can store anything.
    EXPECT_FALSE(vector.add(pointerTo(6)));
    EXPECT_FALSE(vector.insertAt(0, pointerTo(6)));
  }
  EXPECT_EQ(vector.count(), 5);
  EXPECT_EQ(vector.at(0), pointerTo(1));
}

TEST(VectorElements, InsertAndRemoveShiftTheRest) {
  Vector<Pointer> vector(5);
  fill(vector, 3);  // 1 2 3
  EXPECT_TRUE(vector.insertAt(0, pointerTo(10)));
  EXPECT_TRUE(vector.insertAt(2, pointerTo(20)));
  // An index equal to the count appends, while one beyond it is refused. The contents go from 10 1
  // 2 3 to 10 1 20 2 3, and the 30 makes the full block grow.
  EXPECT_TRUE(vector.insertAt(vector.count(), pointerTo(30)));
  EXPECT_FALSE(vector.insertAt(vector.count() + 1, pointerTo(40)));
  EXPECT_FALSE(vector.insertAt(-1, pointerTo(40)));
  const std::vector<intptr_t> expected = {10, 1, 20, 2, 3, 30};
  ASSERT_EQ(vector.count(), 6);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(vector.at(i), pointerTo(expected[size_t(i)]));
  }

  EXPECT_TRUE(vector.removeAt(0));
  // Five elements are left, so 4 is the last valid index.
  EXPECT_FALSE(vector.removeAt(5));
  EXPECT_EQ(vector.count(), 5);
  EXPECT_EQ(vector.at(0), pointerTo(1));
  // items() gives the raw slots, so indexing it past the count is possible within the capacity;
  // at() answers null there.
  EXPECT_EQ(vector.items()[5], nullptr) << "the vacated slot is cleared";
  EXPECT_EQ(vector.at(5), nullptr);
  EXPECT_EQ(vector.at(-1), nullptr);
}

// Swapped vectors hand each other the blocks their elements lie in, also a
// block whose first slots were dropped: each frees only what it now holds.
TEST(VectorElements, SwappedVectorsEachOwnTheBlockTheyHold) {
  Vector<Pointer> kept(5);
  fill(kept, 3);
  ASSERT_TRUE(kept.removeAt(0));  // 2 3, one slot into the block
  {
    Vector<Pointer> other(5);
    fill(other, 7);
    // At the end of this scope other frees the block that kept allocated, while kept must still be
    // able to read the seven elements it received.
    other.swapItems(kept);
    ASSERT_EQ(other.count(), 2);
    EXPECT_EQ(other.at(0), pointerTo(2));
    EXPECT_EQ(other.at(1), pointerTo(3));
  }
  ASSERT_EQ(kept.count(), 7);
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(kept.at(i), pointerTo(i + 1)) << "element " << i << " outlived its block";
  }
  // Growing moves the elements and frees the block they lay in.
  for (int i = 7; i < 40; ++i) {
    ASSERT_TRUE(kept.add(pointerTo(i + 1)));
  }
  for (int i = 0; i < 40; ++i) {
    EXPECT_EQ(kept.at(i), pointerTo(i + 1));
  }
  Vector<Pointer> empty;
  // Swapping with a vector that never held anything leaves kept empty and moves all forty elements
  // over.
  empty.swapItems(kept);
  EXPECT_EQ(kept.count(), 0);
  EXPECT_EQ(empty.count(), 40);
}

TEST(VectorElements, PairSlotsStartZeroAndSurviveGrowth) {
  Vector<Pair> pairs(5);
  ASSERT_TRUE(pairs.add(Pair{pointerTo(1), pointerTo(2)}));
  for (int i = pairs.count(); i < pairs.capacity(); ++i) {
    EXPECT_EQ(pairs.items()[i].first, nullptr);
    EXPECT_EQ(pairs.items()[i].second, nullptr);
  }
  for (int i = 1; i < 12; ++i) {
    ASSERT_TRUE(pairs.add(Pair{pointerTo(i + 1), pointerTo(i + 2)}));
  }
  // Twelve pairs with step 5 take the capacity through 5, 10 and 15, which leaves three spare
  // slots that must be zero as well.
  EXPECT_EQ(pairs.capacity(), 15);
  EXPECT_EQ(pairs.at(0).second, pointerTo(2));
  EXPECT_EQ(pairs.at(11).first, pointerTo(12));
  EXPECT_EQ(pairs.items()[12].first, nullptr);
  pairs.removeAll();
  EXPECT_EQ(pairs.capacity(), 0);
  EXPECT_EQ(pairs.items(), nullptr);
}

// Returns the values from head to tail. The walk back from the tail inserts at the front, so both
// sequences have the same order, and a broken link in either direction fails the calling test.
std::vector<intptr_t> valuesOf(const LinkedList<intptr_t>& list) {
  std::vector<intptr_t> forward;
  for (auto* node = list.head(); node != nullptr; node = node->next) {
    forward.push_back(node->value);
  }
  std::vector<intptr_t> backward;
  for (auto* node = list.tail(); node != nullptr; node = node->previous) {
    backward.insert(backward.begin(), node->value);
  }
  EXPECT_EQ(forward, backward) << "next and previous links agree";
  return forward;
}

TEST(LinkedListNodes, LinksStayConsistentThroughInsertAndRemove) {
  LinkedList<intptr_t> list;
  EXPECT_TRUE(list.isEmpty());
  list.append(1);
  list.append(2);
  list.append(3);
  // Inserting before the head has to move the head itself, whereas 25 goes between two nodes.
  list.insertBefore(list.head(), 0);
  list.insertBefore(list.find(3), 25);
  EXPECT_EQ(valuesOf(list), (std::vector<intptr_t>{0, 1, 2, 25, 3}));

  // Removes 0 at the head, 3 at the tail and 2 from the middle, which each mend different links.
  list.remove(list.head());
  list.remove(list.tail());
  list.remove(list.find(2));
  EXPECT_EQ(valuesOf(list), (std::vector<intptr_t>{1, 25}));
  EXPECT_EQ(list.find(7), nullptr);

  list.removeAll();
  EXPECT_TRUE(list.isEmpty());
  EXPECT_EQ(list.tail(), nullptr);
}

TEST(LinkedListNodes, NoNodeWithoutMemory) {
  LinkedList<intptr_t> list;
  list.append(1);
  // Declared after the list, so it ends before the list is destroyed.
  FailingHeap heap(2);
  EXPECT_EQ(list.append(2), nullptr);
  EXPECT_EQ(list.insertBefore(list.head(), 0), nullptr);
  // Head and tail are still the same single node, so neither failed call linked anything in.
  EXPECT_EQ(list.head(), list.tail());
}

}  // namespace
}  // namespace QEL
