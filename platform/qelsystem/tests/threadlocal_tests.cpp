/*
 * Checks that a thread-local slot holds a separate pointer for each thread, null until that thread
 * sets it. A slot is created first, then set and read by number, and destroyed at the end. Numbers
 * that name no live slot are refused: setting returns false, reading gives null and destroying
 * does nothing.
 */
#include <gtest/gtest.h>

#include <thread>

#include "qel/system.h"

namespace {

TEST(ThreadLocalSlot, EachThreadSeesOnlyItsOwnValue) {
  const int slot = QELCreateThreadLocalSlot();
  ASSERT_GE(slot, 0);
  int mainValue = 1;
  int otherValue = 2;
  EXPECT_EQ(QELGetThreadLocalData(slot), nullptr);
  ASSERT_TRUE(QELSetThreadLocalData(slot, &mainValue));

  // Starts as non-null, so a null afterwards proves that the new thread really read an empty slot.
  void* seenBeforeSet = &mainValue;
  void* seenAfterSet = nullptr;
  std::thread other([&] {
    seenBeforeSet = QELGetThreadLocalData(slot);
    QELSetThreadLocalData(slot, &otherValue);
    seenAfterSet = QELGetThreadLocalData(slot);
  });
  // The join must come before the checks, as the thread writes to locals of this function.
  other.join();
  EXPECT_EQ(seenBeforeSet, nullptr);
  EXPECT_EQ(seenAfterSet, &otherValue);
  EXPECT_EQ(QELGetThreadLocalData(slot), &mainValue);
  QELDestroyThreadLocalSlot(slot);
}

TEST(ThreadLocalSlot, SlotsAreIndependent) {
  const int first = QELCreateThreadLocalSlot();
  const int second = QELCreateThreadLocalSlot();
  ASSERT_GE(first, 0);
  ASSERT_GE(second, 0);
  EXPECT_NE(first, second);
  int value = 0;
  QELSetThreadLocalData(first, &value);
  EXPECT_EQ(QELGetThreadLocalData(second), nullptr);
  QELDestroyThreadLocalSlot(first);
  QELDestroyThreadLocalSlot(second);
}

TEST(ThreadLocalSlot, BadSlotsAreRefusedWithoutHarm) {
  const int destroyed = QELCreateThreadLocalSlot();
  ASSERT_GE(destroyed, 0);
  QELDestroyThreadLocalSlot(destroyed);
  QELDestroyThreadLocalSlot(destroyed);  // twice: nothing happens
  int value = 0;
  for (const int slot : {-1, destroyed, 1 << 20, INT32_MIN}) {
    EXPECT_FALSE(QELSetThreadLocalData(slot, &value)) << slot;
    EXPECT_EQ(QELGetThreadLocalData(slot), nullptr) << slot;
    QELDestroyThreadLocalSlot(slot);
  }
}

}  // namespace
