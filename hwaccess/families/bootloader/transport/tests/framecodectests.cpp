/*
 * Checks both directions of the bootloader framing: cutting a message into tagged frames, and
 * joining received frames back into a message. A frame is a zero byte, a tag, a big-endian 16-bit
 * chunk length and the chunk. Tag 0x33 opens a message of several chunks, 0x34 continues it, and
 * 0x35 ends it or carries a whole short one. The joining tests feed hand-built frames to an
 * assembler, whose state carries over from one call to the next, so the order of the calls is part
 * of what they check.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "families/bootloader/transport/framecodec.h"

namespace {

using bootloader::FrameAssembler;
using Outcome = FrameAssembler::Outcome;

// The length field counts the chunk alone, never the padding: 10 bytes padded to 64 give length 10
// and 50 trailing zeros. A padTo below the frame's own size changes nothing.
std::vector<uint8_t> frame(uint8_t tag, const std::vector<uint8_t>& chunk, size_t padTo = 0) {
  std::vector<uint8_t> bytes(std::max(4 + chunk.size(), padTo), 0);
  bytes[1] = tag;
  bytes[2] = uint8_t(chunk.size() >> 8);
  bytes[3] = uint8_t(chunk.size());
  for (size_t i = 0; i < chunk.size(); ++i) bytes[4 + i] = chunk[i];
  return bytes;
}

// Values count up from first and wrap after 255, so filled(60, 60) continues filled(60, 0) and a
// lost or swapped chunk shows.
std::vector<uint8_t> filled(size_t size, uint8_t first) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = uint8_t(first + i);
  return bytes;
}

Outcome add(FrameAssembler& assembler, const std::vector<uint8_t>& bytes) {
  return assembler.add(bytes.data(), bytes.size());
}

TEST(BootloaderFrames, MessagesAreCutIntoChunksOfAtMost360Bytes) {
  struct Case {
    size_t size;
    std::vector<std::pair<uint8_t, size_t>> frames;  // tag, chunk length
  };
  // An empty message still yields one frame, and 721 bytes split as 360 + 360 + 1.
  const Case cases[] = {
      {0, {{0x35, 0}}},
      {4, {{0x35, 4}}},
      {360, {{0x35, 360}}},
      {361, {{0x33, 360}, {0x35, 1}}},
      {721, {{0x33, 360}, {0x34, 360}, {0x35, 1}}},
  };
  for (const Case& c : cases) {
    const std::string message(c.size, 'm');
    const std::vector<std::vector<uint8_t>> frames = bootloader::frameMessage(message);
    // Must stop the test on a mismatch, since the loop below indexes the expected frames by the
    // actual count.
    ASSERT_EQ(frames.size(), c.frames.size()) << c.size;
    std::string joined;
    for (size_t i = 0; i < frames.size(); ++i) {
      const std::vector<uint8_t>& f = frames[i];
      EXPECT_EQ(f.size(), 4 + c.frames[i].second) << c.size;
      EXPECT_EQ(f[0], 0x00);
      EXPECT_EQ(f[1], c.frames[i].first) << c.size << " frame " << i;
      // For 360 the two bytes are 0x01 and 0x68: 256 + 104.
      EXPECT_EQ(size_t(f[2]) << 8 | f[3], c.frames[i].second) << c.size << " frame " << i;
      joined.append(f.begin() + 4, f.end());
    }
    EXPECT_EQ(joined, message);
  }
}

TEST(BootloaderFrames, ChunksAreJoinedIntoOneMessage) {
  FrameAssembler assembler;
  const std::vector<uint8_t> first = filled(60, 0), middle = filled(60, 60), last = filled(10, 120);
  EXPECT_EQ(add(assembler, frame(0x33, first, 64)), Outcome::Partial);
  EXPECT_EQ(add(assembler, frame(0x34, middle, 64)), Outcome::Partial);
  ASSERT_EQ(add(assembler, frame(0x35, last, 64)), Outcome::Complete);
  EXPECT_EQ(assembler.message(), filled(130, 0));
  EXPECT_FALSE(assembler.assembling());

  // A last chunk on its own is a whole message; the report's padding is not.
  ASSERT_EQ(add(assembler, frame(0x35, {0x0A, 0x02, 0x10, 0x01}, 64)), Outcome::Complete);
  EXPECT_EQ(assembler.message(), (std::vector<uint8_t>{0x0A, 0x02, 0x10, 0x01}));
}

TEST(BootloaderFrames, FramesThatCannotBeUsedAreDropped) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"shorter than a header", {0x00, 0x35, 0x00}},
      {"length past the report", {0x00, 0x35, 0x00, 0x05, 0x01, 0x02}},
      {"unknown tag", frame(0x36, {0x01})},
      {"middle chunk without a first", frame(0x34, {0x01, 0x02})},
  };
  // A new assembler for each case keeps one bad frame from influencing the next.
  for (const Case& c : cases) {
    FrameAssembler assembler;
    EXPECT_EQ(add(assembler, c.bytes), Outcome::Dropped) << c.name;
    EXPECT_FALSE(assembler.assembling()) << c.name;
  }
}

TEST(BootloaderFrames, AStrayMiddleChunkNeverReachesTheNextMessage) {
  FrameAssembler assembler;
  EXPECT_EQ(add(assembler, frame(0x34, {0xEE, 0xEE})), Outcome::Dropped);
  ASSERT_EQ(add(assembler, frame(0x33, {0x01})), Outcome::Partial);
  ASSERT_EQ(add(assembler, frame(0x35, {0x02})), Outcome::Complete);
  EXPECT_EQ(assembler.message(), (std::vector<uint8_t>{0x01, 0x02}));
  // After a complete message a middle chunk starts nothing either.
  EXPECT_EQ(add(assembler, frame(0x34, {0xEE})), Outcome::Dropped);
  ASSERT_EQ(add(assembler, frame(0x35, {0x03})), Outcome::Complete);
  EXPECT_EQ(assembler.message(), (std::vector<uint8_t>{0x03}));
}

TEST(BootloaderFrames, AnEndlessMessageIsDroppedAndTheNextOneStillArrives) {
  FrameAssembler assembler;
  ASSERT_EQ(add(assembler, frame(0x33, filled(60, 0))), Outcome::Partial);
  Outcome outcome = Outcome::Partial;
  // The cap ends the loop even if the assembler never refuses; its limit must therefore lie within
  // 60 + 1000 * 60 = 60060 bytes.
  for (int i = 0; i < 1000 && outcome == Outcome::Partial; ++i) outcome = add(assembler, frame(0x34, filled(60, 0)));
  EXPECT_EQ(outcome, Outcome::Dropped);
  EXPECT_FALSE(assembler.assembling());
  // Exactly these two bytes must come out, which shows that nothing of the dropped message was
  // kept.
  ASSERT_EQ(add(assembler, frame(0x35, {0x0A, 0x00})), Outcome::Complete);
  EXPECT_EQ(assembler.message(), (std::vector<uint8_t>{0x0A, 0x00}));
}

}  // namespace
