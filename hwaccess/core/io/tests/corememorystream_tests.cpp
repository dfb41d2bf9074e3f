/*
 * Checks the growing memory stream in its owning and borrowing forms, then the byte order wrappers
 * that write numbers through it. Reads, writes and seeks share one position, so most steps depend
 * on where the previous call left it. Detaching ends a stream's hold on its bytes and leaves it
 * empty but usable.
 */
#include "core/io/corememorystream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/io/corebyteorderstream.h"

namespace {

// The size is passed along because the bytes may contain zeros and need no terminator.
std::string contents(const CoreMemoryStream& stream) {
  return std::string(reinterpret_cast<const char*>(stream.data()), static_cast<size_t>(stream.size()));
}

}  // namespace

TEST(CoreMemoryStream, WritesGrowInStepsAndOverwriteInPlace) {
  CoreMemoryStream stream(16);
  EXPECT_EQ(stream.write("abcdef", 6), 6);
  EXPECT_EQ(stream.capacity(), 16);
  // Past the capacity: at least capacity + max(step, capacity / 2), rounded to the step.
  std::vector<char> block(20, 'x');
  // 6 + 20 = 26 bytes are needed. The rule gives 16 + max(16, 8) = 32, which is enough and already
  // a multiple of 16.
  EXPECT_EQ(stream.write(block.data(), 20), 20);
  EXPECT_EQ(stream.size(), 26);
  EXPECT_EQ(stream.capacity(), 32);

  EXPECT_EQ(stream.seek(2, CoreStream::kFromStart), 2);
  EXPECT_EQ(stream.write("ZZ", 2), 2);
  EXPECT_EQ(stream.size(), 26);  // an overwrite inside the data does not lengthen it
  EXPECT_EQ(contents(stream).substr(0, 8), "abZZefxx");
}

TEST(CoreMemoryStream, SeekIsClampedAndReadsStopAtTheFilledSize) {
  CoreMemoryStream stream;
  stream.write("0123456789", 10);
  // Results stay within 0 to 10. The INT64_MAX row would overflow if the offset were simply added
  // to the end position, so the clamp has to come without that sum.
  const struct {
    int64_t offset;
    int origin;
    int64_t expected;
  } cases[] = {
      {4, CoreStream::kFromStart, 4},   {-100, CoreStream::kFromStart, 0},
      {100, CoreStream::kFromStart, 10}, {-3, CoreStream::kFromEnd, 7},
      {INT64_MAX, CoreStream::kFromEnd, 10}, {INT64_MIN, CoreStream::kFromEnd, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(stream.seek(c.offset, c.origin), c.expected) << c.offset << " from " << c.origin;
  }
  stream.seek(2, CoreStream::kFromStart);
  EXPECT_EQ(stream.seek(3, CoreStream::kFromCurrent), 5);
  EXPECT_EQ(stream.seek(0, 7), -1);

  char buffer[16] = {};
  stream.seek(7, CoreStream::kFromStart);
  EXPECT_EQ(stream.read(buffer, 16), 3);
  EXPECT_EQ(std::string(buffer, 3), "789");
  // At the end a read gives 0, while a negative count is an error and gives -1.
  EXPECT_EQ(stream.read(buffer, 16), 0);
  EXPECT_EQ(stream.read(buffer, -1), -1);
}

TEST(CoreMemoryStream, AViewReadsBorrowedBytesAndNeverWritesThem) {
  static const char kBytes[] = "borrowed";  // read-only storage: a write would fault
  CoreMemoryStream view(kBytes, 8);
  EXPECT_TRUE(view.isView());
  EXPECT_EQ(view.write("x", 1), -1);
  char buffer[8] = {};
  EXPECT_EQ(view.read(buffer, 8), 8);
  EXPECT_EQ(std::memcmp(buffer, "borrowed", 8), 0);
  EXPECT_FALSE(view.reserve(100));

  const CoreMemoryBlock block = view.detach();
  EXPECT_EQ(block.data, reinterpret_cast<const uint8_t*>(kBytes));
  // The block still points at the caller's bytes, so it must not be passed to freeBlock.
  EXPECT_FALSE(block.owned);
  // Emptied, the stream is an ordinary growing one again.
  EXPECT_EQ(view.write("new", 3), 3);

  // A null pointer makes the view empty whatever size is claimed, so the 5 is never used to read.
  CoreMemoryStream empty(nullptr, 5);
  EXPECT_EQ(empty.size(), 0);
  EXPECT_EQ(empty.read(buffer, 1), 0);
}

TEST(CoreMemoryStream, StepZeroRefusesWritesBeyondTheReservedRoom) {
  CoreMemoryStream stream(0);
  EXPECT_EQ(stream.write("a", 1), -1);
  ASSERT_TRUE(stream.reserve(4));
  EXPECT_EQ(stream.write("abcd", 4), 4);
  // With step 0 only reserve adds room. A write that does not fit is refused as a whole and the
  // size stays 4.
  EXPECT_EQ(stream.write("e", 1), -1);
  EXPECT_EQ(stream.size(), 4);
}

TEST(CoreMemoryStream, DetachHandsOverTheFilledBytes) {
  CoreMemoryStream stream;
  stream.write("payload", 7);
  CoreMemoryBlock block = stream.detach();
  ASSERT_TRUE(block.owned);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(block.data), 7), "payload");
  EXPECT_EQ(block.size, 7);
  EXPECT_EQ(stream.size(), 0);
  EXPECT_EQ(stream.tell(), 0);
  // After detach the caller owns the block, and this is the release that goes with it.
  CoreMemoryStream::freeBlock(block.data);
}

TEST(CoreByteOrderStream, WritesAndReadsBothByteOrders) {
  CoreMemoryStream stream;
  // Both wrappers use the same stream and position, so their output interleaves in call order and
  // must be read back in that order.
  CoreByteOrderStream big = CoreByteOrderStream::bigEndian(stream);
  CoreByteOrderStream little = CoreByteOrderStream::littleEndian(stream);
  ASSERT_TRUE(big.write(uint32_t{0x01020304}));
  ASSERT_TRUE(little.write(uint16_t{0x0506}));
  ASSERT_TRUE(big.write(int64_t{-2}));
  ASSERT_TRUE(big.write(1.5f));
  // 0x0506 is stored low byte first as 6, 5. The 64-bit -2 is seven FF bytes and FE, and 1.5f is
  // 3F C0 00 00, high byte first.
  const std::vector<uint8_t> expected = {1, 2, 3, 4, 6, 5, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE,
                                         0x3F, 0xC0, 0, 0};
  EXPECT_EQ(std::vector<uint8_t>(stream.data(), stream.data() + stream.size()), expected);

  stream.seek(0, CoreStream::kFromStart);
  uint32_t a = 0;
  uint16_t b = 0;
  int64_t c = 0;
  float d = 0;
  EXPECT_TRUE(big.read(a));
  EXPECT_TRUE(little.read(b));
  EXPECT_TRUE(big.read(c));
  EXPECT_TRUE(big.read(d));
  EXPECT_EQ(a, 0x01020304u);
  EXPECT_EQ(b, 0x0506);
  EXPECT_EQ(c, -2);
  EXPECT_EQ(d, 1.5f);
  // Too few bytes left: nothing is read and the value keeps its content.
  stream.seek(-1, CoreStream::kFromEnd);
  // One byte is left where four are needed; the 7 would show a partial read.
  a = 7;
  EXPECT_FALSE(big.read(a));
  EXPECT_EQ(a, 7u);
}
