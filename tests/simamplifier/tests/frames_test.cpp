// The framing and the image CRC that the simulated amplifier checks against.
#include <gtest/gtest.h>

#include <string>

#include "simamplifier/amplifier.h"
#include "simamplifier/frames.h"

namespace {

using SimAmp::FrameAssembler;
using SimBus::Report;
using Bytes = std::vector<uint8_t>;

// Only the first check pins the CRC to a fixed number; the other two compare results of the code
// under test with each other.
TEST(ImageCrc, GoldenValues) {
  const std::string check = "123456789";
  EXPECT_EQ(SimAmp::crc32Mpeg2(reinterpret_cast<const uint8_t*>(check.data()), check.size()), 0x0376E6E7u);
  // Words are taken little-endian: the bytes of each group of four go last first.
  const uint8_t words[] = {'1', '2', '3', '4', '5', '6', '7', '8'};
  const uint8_t swapped[] = {'4', '3', '2', '1', '8', '7', '6', '5'};
  EXPECT_EQ(SimAmp::imageCrc(words, 8), SimAmp::crc32Mpeg2(swapped, 8));
  // It runs on from a previous value, as one CRC over a bank of slots does.
  EXPECT_EQ(SimAmp::imageCrc(words + 4, 4, SimAmp::imageCrc(words, 4)), SimAmp::imageCrc(words, 8));
}

TEST(Frames, MessagesAreCutIntoChunksOfAtMostTheLimit) {
  EXPECT_EQ(SimAmp::frameMessage({0x0A, 0x02, 0x08, 0x01}, 360),
            (std::vector<Report>{{0x00, 0x35, 0x00, 0x04, 0x0A, 0x02, 0x08, 0x01}}));
  // An empty message still gives one frame, a last chunk of length 0.
  EXPECT_EQ(SimAmp::frameMessage({}, 360), (std::vector<Report>{{0x00, 0x35, 0x00, 0x00}}));

  // 360 bytes just fill one chunk, so it is already marked last (0x35) and no empty chunk follows.
  const auto exact = SimAmp::frameMessage(Bytes(360, 1), 360);
  ASSERT_EQ(exact.size(), 1u);
  EXPECT_EQ(exact[0][1], 0x35);

  const auto two = SimAmp::frameMessage(Bytes(361, 1), 360);
  ASSERT_EQ(two.size(), 2u);
  // Bytes 2 and 3 hold the payload length, high byte first: 0x0168 is 360. The 361st byte travels
  // alone in the last chunk.
  EXPECT_EQ(Report(two[0].begin(), two[0].begin() + 4), (Report{0x00, 0x33, 0x01, 0x68}));
  EXPECT_EQ(two[1], (Report{0x00, 0x35, 0x00, 0x01, 0x01}));

  // 130 bytes at 60 a chunk make 60, 60 and 10: a first, a middle and a last chunk. Four header
  // bytes and 60 of payload fill the 64-byte report.
  const auto answer = SimAmp::frameMessage(Bytes(130, 2), 60, 64);
  ASSERT_EQ(answer.size(), 3u);
  EXPECT_EQ((std::vector<uint8_t>{answer[0][1], answer[1][1], answer[2][1]}), (std::vector<uint8_t>{0x33, 0x34, 0x35}));
  // The length leaves out the padding.
  EXPECT_EQ(answer[2][3], 10);
  for (const Report& frame : answer)
    EXPECT_EQ(frame.size(), 64u) << "padded to the input report";
}

TEST(Frames, TheAssemblerJoinsChunksAndDropsWhatIsBroken) {
  FrameAssembler assembler;
  for (const Report& frame : SimAmp::frameMessage(Bytes(130, 3), 60, 64))
    assembler.push(frame.data(), frame.size());
  EXPECT_EQ(assembler.message(), Bytes(130, 3));

  // The length of 2 ends the payload before 0xAA. The assembler is reused, so the 130 bytes joined
  // earlier must be gone too.
  const Report lone{0x00, 0x35, 0x00, 0x02, 0x08, 0x01, 0xAA};
  EXPECT_EQ(assembler.push(lone.data(), lone.size()), FrameAssembler::Outcome::message);
  EXPECT_EQ(assembler.message(), (Bytes{0x08, 0x01})) << "a last chunk alone is a message; padding is not";

  // In order: a header cut short, a length of 9 with two bytes present, a middle chunk with no
  // first one before it, and a type other than the three. The third relies on the previous message
  // being complete.
  const Report broken[] = {{0x00, 0x35, 0x00}, {0x00, 0x35, 0x00, 0x09, 1, 2}, {0x00, 0x34, 0x00, 0x01, 1},
                           {0x00, 0x22, 0x00, 0x01, 1}};
  for (const Report& frame : broken)
    EXPECT_EQ(assembler.push(frame.data(), frame.size()), FrameAssembler::Outcome::ignored);
}

}  // namespace
