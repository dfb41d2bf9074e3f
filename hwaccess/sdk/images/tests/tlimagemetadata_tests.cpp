#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sdk/base/tests/tracecapture.h"
#include "sdk/images/tests/imagefixtures.h"
#include "sdk/images/tlimagecrc.h"
#include "sdk/images/tlimagemetadata.h"

namespace tldfu {
namespace {

using testing::makeBlock;
using testing::putLe;
using testing::textValue;
using testing::TlImageLayout;

// The block alone in a heap buffer of exactly its size, so that a read past
// its end is a read past the allocation (caught under AddressSanitizer).
class ExactBlock {
 public:
  explicit ExactBlock(const std::vector<uint8_t>& bytes)
      : bytes_(std::make_unique<uint8_t[]>(bytes.size())), size_(bytes.size()) {
    std::copy(bytes.begin(), bytes.end(), bytes_.get());
  }
  std::span<const uint8_t> span() const { return {bytes_.get(), size_}; }

 private:
  std::unique_ptr<uint8_t[]> bytes_;
  size_t size_;
};

TEST(TLImgMetadataItems, ItemHeaderThatStraddlesTheEndOfTheBlockIsNeverRead) {
  korsdk::testing::TraceCapture quiet;
  TlImageLayout layout;
  layout.items = {{kItemString1, kValueCharString, textValue("amp")}};
  // Twelve bytes after the item: the start of a header, not a whole one.
  layout.blockSlack = 12;
  std::vector<uint8_t> bytes = makeBlock(layout);
  putLe(bytes, bytes.size() - 12 + 4, kItemMagic, 4);
  putLe(bytes, bytes.size() - 12 + 0, 16, 2);
  putLe(bytes, bytes.size() - 12 + 2, 1, 2);
  putLe(bytes, bytes.size() - 12 + 8, 16, 4);
  const ExactBlock block(bytes);

  MetadataItem item;
  EXPECT_EQ(TLFindNextImgMetadataItem(block.span(), kItemString1, item), TLSTATUS_SUCCESS);
  EXPECT_EQ(TLFindNextImgMetadataItem(block.span(), kItemString2, item), TLSTATUS_OBJECT_NOT_FOUND);
  std::string text;
  EXPECT_EQ(TLGetImgMetadataItemCharString(block.span(), kItemString1, text), TLSTATUS_SUCCESS);
  EXPECT_EQ(text, "amp");
}

TEST(TLImgMetadataItems, ItemValueMustEndInsideTheBlock) {
  korsdk::testing::TraceCapture capture;
  TlImageLayout layout;
  layout.items = {{kItemString2, kValueCharString, textValue("x")}, {kItemString1, kValueCharString, textValue("abc")}};
  std::vector<uint8_t> bytes = makeBlock(layout);
  // The second item claims one byte more than the block holds.
  putLe(bytes, 60 + 17 + 8, 16 + 4, 4);
  const ExactBlock block(bytes);

  std::string text;
  EXPECT_EQ(TLGetImgMetadataItemCharString(block.span(), kItemString1, text), TLSTATUS_OBJECT_NOT_FOUND);
  EXPECT_TRUE(text.empty());
  EXPECT_TRUE(capture.contains("invalid totalItemSize 20"));
}

TEST(TLFindImgMetadataBlock, TakesTheFirstBlockAndGivesUpWhenItCrossesTheEnd) {
  korsdk::testing::TraceCapture quiet;
  const std::vector<uint8_t> first = makeBlock({});
  TlImageLayout secondLayout;
  secondLayout.targetId = 9;
  const std::vector<uint8_t> second = makeBlock(secondLayout);

  std::vector<uint8_t> bytes(256, 0);
  std::copy(first.begin(), first.end(), bytes.begin() + 64);
  std::copy(second.begin(), second.end(), bytes.begin() + 128);
  const ExactBlock area(bytes);
  std::span<const uint8_t> block = TLFindImgMetadataBlock(area.span());
  ASSERT_EQ(block.size(), 60u);
  EXPECT_EQ(block.data(), area.span().data() + 64);

  // The first block found claims more bytes than there are: no block at all,
  // though a sound one follows.
  putLe(bytes, 64 + 0x18, 256 - 64 + 1, 4);
  const ExactBlock crossing(bytes);
  EXPECT_TRUE(TLFindImgMetadataBlock(crossing.span()).empty());

  // A header must name at least 60 bytes, version 1 and a 60-byte header.
  struct Field {
    size_t offset;
    uint64_t value;
    size_t size;
  };
  for (const Field field : {Field{0x00, 59, 2}, Field{0x02, 0, 2}, Field{0x18, 59, 4}}) {
    std::vector<uint8_t> spoilt = first;
    putLe(spoilt, field.offset, field.value, field.size);
    EXPECT_FALSE(IsMetadataHeader(spoilt)) << "field at " << field.offset;
  }
  EXPECT_TRUE(TLFindImgMetadataBlock(std::span<const uint8_t>(first).first(59)).empty());
}

TEST(TLImageCrc, WalksSeveralAreasAsOneRunOfBytes) {
  korsdk::testing::TraceCapture quiet;
  TlImageLayout layout;
  layout.coveredSize = 120;
  const std::vector<uint8_t> image = testing::makeTlImage(layout);
  ASSERT_EQ(image.size(), 124u);
  const std::span<const uint8_t> block = std::span<const uint8_t>(image).first(60);
  const ExactBlock head(std::vector<uint8_t>(image.begin(), image.begin() + 64));
  const ExactBlock tail(std::vector<uint8_t>(image.begin() + 64, image.end()));
  const std::span<const uint8_t> areas[] = {head.span(), tail.span()};

  uint32_t crc = 0;
  ASSERT_EQ(TLExtractCrcSumFromImage(block, areas, crc), TLSTATUS_SUCCESS);
  EXPECT_EQ(crc, testing::getLe(image, 120, 4));
  EXPECT_EQ(TLVerifyImageCrc(block, areas, 0), TLSTATUS_SUCCESS);

  // Areas that end before the CRC.
  const std::span<const uint8_t> shortAreas[] = {head.span()};
  EXPECT_EQ(TLExtractCrcSumFromImage(block, shortAreas, crc), TLSTATUS_FAILED);
  // An area that does not start on a 4-byte boundary.
  const std::span<const uint8_t> unaligned[] = {tail.span().subspan(1, 4)};
  EXPECT_EQ(TLExtractCrcSumFromImage(block, unaligned, crc), TLSTATUS_INVALID_ADDRESS);
  // An area that is no whole number of 4-byte words.
  const std::span<const uint8_t> ragged[] = {head.span(), tail.span().first(58)};
  EXPECT_EQ(TLExtractCrcSumFromImage(block, ragged, crc), TLSTATUS_INVALID_SIZE);
}

}  // namespace
}  // namespace tldfu
