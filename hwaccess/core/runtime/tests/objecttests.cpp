/*
 * Exercises the runtime's vector, names, base object, byte buffer and clock, each test on objects
 * of its own. The clock test also touches shared state: it swaps the time source that
 * currentTimeMs reads and has to put the previous one back, or later readers would see a frozen
 * clock.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/runtime/corebytebuffer.h"
#include "core/runtime/corefourcc.h"
#include "core/runtime/corename.h"
#include "core/runtime/coretime.h"
#include "core/runtime/coreunknown.h"
#include "core/runtime/corevector.h"

namespace {

TEST(CoreVector, ResizeRoundsToTheGrowthStep) {
  CoreVector<int32_t> vector(5);
  EXPECT_TRUE(vector.Resize(7));
  EXPECT_EQ(vector.capacity(), 10);
  EXPECT_EQ(vector[9], 0);  // new elements are constructed empty
  EXPECT_TRUE(vector.Resize(10));
  EXPECT_EQ(vector.capacity(), 10);

  // Resize changed only the capacity, so the count is still 0 and the eight appends fit in the 10
  // slots without growing.
  for (int32_t i = 0; i < 8; ++i) ASSERT_TRUE(vector.append(i));
  EXPECT_TRUE(vector.Resize(3));  // rounds to 5, cuts the count
  EXPECT_EQ(vector.capacity(), 5);
  EXPECT_EQ(vector.count(), 5);
  EXPECT_EQ(vector[4], 4);
  EXPECT_TRUE(vector.Resize(0));
  EXPECT_EQ(vector.capacity(), 0);
  EXPECT_EQ(vector.count(), 0);
  EXPECT_EQ(vector.begin(), nullptr);
}

TEST(CoreVector, AppendGrowsByHalfAndInsertKeepsOrder) {
  CoreVector<int32_t> vector(5);
  // Growing from 5 asks for the larger of 6 and 7, and 7 rounds up to 10; growing from 10 asks for
  // the larger of 11 and 15.
  for (int32_t i = 0; i < 11; ++i) ASSERT_TRUE(vector.append(i));
  EXPECT_EQ(vector.capacity(), 15);  // 5, then 10 (count + 1 = 6 rounded), then 15
  ASSERT_TRUE(vector.insertAt(0, -1));
  EXPECT_EQ(vector[0], -1);
  EXPECT_EQ(vector[11], 10);
  vector.removeAt(0);
  EXPECT_EQ(vector[0], 0);
  EXPECT_EQ(vector.count(), 11);
  // With 11 elements, 11 is the last index insertAt takes, since inserting at the count appends.
  EXPECT_FALSE(vector.insertAt(13, 0));
  // A capacity whose byte size cannot exist fails and changes nothing.
  CoreVector<CoreName64> names(5);
  // With a step of 5, INT32_MAX rounds up to 2147483650, which no longer fits an int32_t, so
  // Resize answers false before it allocates.
  EXPECT_FALSE(names.Resize(INT32_MAX));
  EXPECT_EQ(names.capacity(), 0);
}

TEST(CoreName, CopiesAndAppendsAreCutNeverRefused) {
  std::string forty(40, 'x');
  CoreName32 short32(forty);
  EXPECT_EQ(short32.size(), 31u);
  CoreName64 long64(std::string(70, 'y'));
  EXPECT_EQ(long64.size(), 63u);

  CoreName32 empty;
  formatAppend(empty, "%s", forty.c_str());
  EXPECT_EQ(empty.view(), std::string(31, 'x'));
  formatAppend(empty, "more");
  EXPECT_EQ(empty.view(), std::string(31, 'x'));  // full: unchanged

  CoreName64 model("Model ");
  formatAppend2(model, "%d-%s", 12, "b");
  EXPECT_EQ(model.view(), "Model 12-b");
  EXPECT_STREQ(CoreName32(nullptr).c_str(), "");
}

TEST(CoreUnknown, AlignedAndAnswersNullToUnknownCodes) {
  struct Thing : CoreUnknown {
    void* queryInterface(uint32_t code) override { return code == coreFourCC("Thng") ? this : nullptr; }
    char odd[3];
  };
  // The object comes from the operator new inherited from CoreUnknown, which is what gives it the
  // alignment checked next.
  Thing* thing = new Thing;
  EXPECT_EQ(reinterpret_cast<uintptr_t>(thing) % 16, 0u);
  EXPECT_EQ(thing->queryInterface(coreFourCC("Thng")), thing);
  EXPECT_EQ(thing->queryInterface(coreFourCC("Devi")), nullptr);
  CoreUnknown root;
  EXPECT_EQ(root.queryInterface(coreFourCC("Thng")), nullptr);
  deleteObject(thing);
  EXPECT_EQ(thing, nullptr);
}

TEST(CoreByteBuffer, OwnedAndWrapped) {
  CoreByteBuffer owned(1);
  ASSERT_TRUE(owned.Reserve(10));
  owned.data()[10] = 0;  // the extra byte is there
  owned.data()[0] = 7;
  ASSERT_TRUE(owned.Reserve(100));
  EXPECT_EQ(owned.data()[0], 7);  // growth keeps the data
  EXPECT_EQ(reinterpret_cast<uintptr_t>(owned.data()) % 16, 0u);
  ASSERT_TRUE(owned.Reserve(0));
  EXPECT_EQ(owned.data(), nullptr);

  uint8_t foreign[4] = {1, 2, 3, 4};
  CoreByteBuffer wrapped(foreign, sizeof foreign);
  EXPECT_FALSE(wrapped.Reserve(10));
  EXPECT_EQ(wrapped.data(), foreign);
  EXPECT_TRUE(wrapped.Reserve(0));  // forgets without freeing
  EXPECT_EQ(wrapped.data(), nullptr);
  EXPECT_EQ(foreign[3], 4);
  // A wrapped buffer stays unable to grow even after it has let go of the foreign bytes.
  EXPECT_FALSE(wrapped.Reserve(10));
}

// A constant source lets the test compare for equality, which a running clock would not allow.
int64_t fixedNow() { return 123456; }

TEST(CoreTime, MonotonicMillisecondsAndAReplaceableSource) {
  int64_t first = currentTimeMs();
  EXPECT_GE(currentTimeMs(), first);
  EXPECT_DOUBLE_EQ(ticksToSeconds(1500000000), 1.5);
  CoreTimeSource previous = coreSetTimeSource(fixedNow);
  EXPECT_EQ(currentTimeMs(), 123456);
  coreSetTimeSource(previous);
  EXPECT_GE(currentTimeMs(), first);
}

}  // namespace
