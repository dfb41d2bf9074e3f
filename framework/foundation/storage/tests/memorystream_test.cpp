/*
 * Checks a byte stream in memory that either works on bytes borrowed from the caller or owns a
 * block that grows as data is written. The borrowed cases share a fixture of ten bytes and cover
 * seeking, reading, overwriting in place and refused arguments. The owning cases write known data,
 * follow the size of the block, and finally hand it over with detach. Position, written length and
 * block size are separate values, and the tests compare them after successful and after refused
 * operations.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <numeric>
#include <vector>

#include "foundation/storage/memorystream.h"

namespace QEL {
namespace {

// Counts 1, 2, 3 and so on, going from 255 to 0. Neighbouring bytes differ, so data that moved by
// a few places while growing would not compare equal.
std::vector<uint8_t> pattern(size_t size) {
  std::vector<uint8_t> bytes(size);
  std::iota(bytes.begin(), bytes.end(), uint8_t{1});
  return bytes;
}

// A stream over ten borrowed bytes 0..9.
class BorrowedStreamTest : public ::testing::Test {
 protected:
  // Must be declared before stream, which takes its address: members are initialised in order of
  // declaration.
  uint8_t bytes[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  MemoryStream stream{bytes, 10};
};

TEST_F(BorrowedStreamTest, SeekClampsToTheWrittenData) {
  struct Case {
    int32_t start;
    int32_t offset;
    int mode;
    int32_t expected;
  };
  // Results stay within 0 and 10. From 4, a relative offset of -9 would give -5 and is held at 0.
  // The modes 7 and -1 are unknown and leave the position at 4.
  const Case cases[] = {
      {4, -5, MemoryStream::kSeekSet, 0},
      {4, 7, MemoryStream::kSeekSet, 7},
      {4, 11, MemoryStream::kSeekSet, 10},
      {4, 3, MemoryStream::kSeekCurrent, 7},
      {4, -9, MemoryStream::kSeekCurrent, 0},
      {4, 5, MemoryStream::kSeekEnd, 10},
      {4, -3, MemoryStream::kSeekEnd, 7},
      {4, 3, 7, 4},
      {4, 3, -1, 4},
      // Offsets at the limits clamp instead of wrapping around.
      {5, INT_MAX, MemoryStream::kSeekCurrent, 10},
      {5, INT_MIN, MemoryStream::kSeekCurrent, 0},
      {5, INT_MAX, MemoryStream::kSeekEnd, 10},
      {5, INT_MIN, MemoryStream::kSeekEnd, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "from " << c.start << " seek(" << c.offset << ", " << c.mode << ")");
    // The rows share one stream, so each starts by setting its own position.
    stream.seek(c.start, MemoryStream::kSeekSet);
    EXPECT_EQ(stream.seek(c.offset, c.mode), c.expected);
    EXPECT_EQ(stream.tell(), c.expected);
  }
}

TEST_F(BorrowedStreamTest, ReadsToTheEndAndOverwritesInPlaceButNeverGrows) {
  uint8_t read[16] = {};
  EXPECT_EQ(stream.read(read, 4), 4);
  EXPECT_EQ(stream.read(read + 4, 16), 6) << "a read is cut at the end";
  EXPECT_EQ(std::memcmp(read, bytes, 10), 0);
  // At the end a read answers 0, which is not an error.
  EXPECT_EQ(stream.read(read, 1), 0);

  const uint8_t replacement[3] = {0xA, 0xB, 0xC};
  stream.seek(7, MemoryStream::kSeekSet);
  // Three bytes from position 7 end exactly at 10, the last place a borrowed stream can reach.
  EXPECT_EQ(stream.write(replacement, 3), 3);
  EXPECT_EQ(bytes[9], 0xC) << "the borrowed bytes themselves were written";

  EXPECT_EQ(stream.write(replacement, 1), -1) << "no room behind the borrowed bytes";
  EXPECT_EQ(stream.tell(), 10);
  EXPECT_EQ(stream.getLength(), 10);
  EXPECT_EQ(stream.getMemoryBlock().data, bytes);
  EXPECT_EQ(stream.getMemoryBlock().size, 10u);
}

TEST_F(BorrowedStreamTest, BadArgumentsReadAndWriteNothing) {
  uint8_t read[4] = {};
  // Bad arguments give 0 from read but -1 from write, and neither moves the position.
  EXPECT_EQ(stream.read(read, -1), 0);
  EXPECT_EQ(stream.read(nullptr, 4), 0);
  EXPECT_EQ(stream.write(read, -1), -1);
  EXPECT_EQ(stream.write(nullptr, 1), -1);
  EXPECT_EQ(stream.tell(), 0);
  EXPECT_EQ(stream.write(nullptr, 0), 0) << "writing nothing needs no source";

  struct Case {
    void* bytes;
    int32_t count;
  };
  // A null pointer, a negative count and a count of zero all give a stream without room. A write
  // fails instead of starting a block of its own, unlike on a default-constructed stream.
  for (const Case& c : {Case{nullptr, 10}, Case{bytes, -1}, Case{bytes, 0}}) {
    MemoryStream empty(c.bytes, c.count);
    EXPECT_EQ(empty.getLength(), 0);
    EXPECT_EQ(empty.seek(5, MemoryStream::kSeekSet), 0);
    EXPECT_EQ(empty.read(read, 4), 0);
    EXPECT_EQ(empty.write(read, 1), -1);
  }
}

TEST(MemoryStream, GrowsByBlocksThenByHalfTheSize) {
  MemoryStream stream;
  const std::vector<uint8_t> data = pattern(70000);
  const uint8_t* source = data.data();

  ASSERT_EQ(stream.write(source, 100), 100);
  EXPECT_EQ(stream.getMemoryBlock().size, 8192u);
  // The total of 10000 no longer fits into 8192 bytes.
  ASSERT_EQ(stream.write(source + 100, 9900), 9900);
  EXPECT_EQ(stream.getMemoryBlock().size, 16384u) << "8192 + max(4096, 8192)";

  // From 16384 on each growth adds half the size, rounded up to the block size.
  int32_t written = 10000;
  // 16384 + 8192 = 24576. Then 24576 + 12288 = 36864, rounded up to 40960, and 40960 + 20480 =
  // 61440, rounded up to 65536.
  for (uint32_t expected : {24576u, 40960u, 65536u}) {
    // One byte more than the room left, so each write causes exactly one growth. written goes from
    // 10000 to 16385, 24577 and 40961, which stays inside the 70000 bytes of data.
    const auto count = static_cast<int32_t>(stream.getMemoryBlock().size) - written + 1;
    ASSERT_EQ(stream.write(source + written, count), count);
    written += count;
    EXPECT_EQ(stream.getMemoryBlock().size, expected);
  }

  // One write far beyond the next step is given room for all of it.
  MemoryStream large;
  ASSERT_EQ(large.write(source, 70000), 70000);
  EXPECT_EQ(large.getMemoryBlock().size, 73728u) << "70000 rounded up to the block size";

  EXPECT_EQ(stream.getLength(), written);
  std::vector<uint8_t> back(static_cast<size_t>(written));
  stream.seek(0, MemoryStream::kSeekSet);
  ASSERT_EQ(stream.read(back.data(), written), written);
  EXPECT_TRUE(std::equal(back.begin(), back.end(), data.begin())) << "growing kept the contents";
}

TEST(MemoryStream, WritingNothingNeverGrows) {
  MemoryStream stream;
  const uint8_t byte = 1;
  EXPECT_EQ(stream.write(&byte, 0), 0);
  // Success with 0 must not bring in the first block either.
  EXPECT_EQ(stream.getMemoryBlock().data, nullptr);
  EXPECT_EQ(stream.getMemoryBlock().size, 0u);
  EXPECT_EQ(stream.getLength(), 0);
}

TEST(MemoryStream, AWriteInsideTheDataKeepsTheLength) {
  MemoryStream stream;
  const std::vector<uint8_t> data = pattern(20);
  ASSERT_EQ(stream.write(data.data(), 20), 20);
  stream.seek(5, MemoryStream::kSeekSet);
  const uint8_t patch[3] = {0xF0, 0xF1, 0xF2};
  ASSERT_EQ(stream.write(patch, 3), 3);
  EXPECT_EQ(stream.tell(), 8);
  EXPECT_EQ(stream.getLength(), 20);

  // 18 + 3 = 21, one byte beyond the old end.
  stream.seek(18, MemoryStream::kSeekSet);
  ASSERT_EQ(stream.write(patch, 3), 3);
  EXPECT_EQ(stream.getLength(), 21) << "a write past the end moves the end";
}

TEST(MemoryStream, AWriteWhoseEndPassesTheLargestPositionFails) {
  MemoryStream stream;
  const std::vector<uint8_t> data = pattern(100);
  ASSERT_EQ(stream.write(data.data(), 100), 100);
  const MemoryBlock before = stream.getMemoryBlock();

  // 100 + INT_MAX does not fit a position; the data is never read.
  EXPECT_EQ(stream.write(data.data(), INT_MAX), -1);
  // The smallest count that fails: 100 + (INT_MAX - 99) is one more than INT_MAX.
  EXPECT_EQ(stream.write(data.data(), INT_MAX - 99), -1);
  EXPECT_EQ(stream.tell(), 100);
  EXPECT_EQ(stream.getLength(), 100);
  EXPECT_EQ(stream.getMemoryBlock().data, before.data);
  EXPECT_EQ(stream.getMemoryBlock().size, before.size);
}

TEST(MemoryStream, DetachHandsOverTheBlockOnce) {
  MemoryStream stream;
  const std::vector<uint8_t> data = pattern(300);
  ASSERT_EQ(stream.write(data.data(), 300), 300);
  // Remembered to show that detach passes on this very block and not a copy.
  const void* allocated = stream.getMemoryBlock().data;

  MemoryBlock out;
  // The first detach goes through the buffer provider and the second straight to the stream; both
  // act on the same block.
  EXPECT_EQ(stream.getBufferProvider()->detach(out), 300);
  EXPECT_EQ(out.data, allocated);
  EXPECT_EQ(out.size, 300u) << "the caller gets the written length, not the allocation";
  EXPECT_EQ(out.owned, 1);
  EXPECT_EQ(std::memcmp(out.data, data.data(), 300), 0);

  MemoryBlock second;
  EXPECT_EQ(stream.detach(second), 0);
  EXPECT_EQ(second.data, nullptr);
  EXPECT_EQ(second.size, 0u);
  EXPECT_EQ(second.owned, 0);

  // The stream holds nothing now and, no longer owning a block, cannot grow.
  uint8_t byte = 0;
  EXPECT_EQ(stream.read(&byte, 1), 0);
  EXPECT_EQ(stream.write(&byte, 1), -1);
  EXPECT_EQ(stream.getLength(), 0);

  // owned is 1, so freeing the block is now the caller's task and no longer the stream's.
  out.free();
  EXPECT_EQ(out.data, nullptr);
}

TEST(MemoryBlock, ABorrowedBlockOnlyLetsGo) {
  uint8_t bytes[4] = {};
  MemoryBlock block{bytes, 4, 0, 0};
  EXPECT_FALSE(block.resize(8));
  EXPECT_EQ(block.data, bytes);
  block.free();
  EXPECT_EQ(block.data, bytes) << "free never touches a borrowed block";
  // Resizing to 0 is how a borrowed block is dropped: pointer and size are cleared while the bytes
  // themselves stay with their owner.
  EXPECT_TRUE(block.resize(0));
  EXPECT_EQ(block.data, nullptr);
  EXPECT_EQ(block.size, 0u);
}

}  // namespace
}  // namespace QEL
