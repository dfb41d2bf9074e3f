/*
 * Checks through the raw image how the base class splits off a DFU suffix, reads in blocks,
 * appends and answers properties. Images are built from a known byte pattern, with or without a
 * suffix, loaded from memory and read back block by block for comparison. The TraceCapture objects
 * take in the traces that the provoked errors cause, and one test searches them for the cause.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "sdk/base/tests/tracecapture.h"
#include "sdk/images/dfuimageproperty.h"
#include "sdk/images/dfuimagerawbinary.h"
#include "sdk/images/tests/imagefixtures.h"

namespace tldfu {
namespace {

using testing::withDfuSuffix;

// Neighbouring bytes differ and the sequence repeats only after 256 bytes, so a block read from a
// slightly wrong position shows up. Index 20 gives 20 * 13 + 1 = 261, stored as 5.
std::vector<uint8_t> pattern(size_t size) {
  std::vector<uint8_t> bytes(size);
  for (size_t index = 0; index < size; ++index) {
    bytes[index] = static_cast<uint8_t>(index * 13 + 1);
  }
  return bytes;
}

// Reads the whole payload in blocks, as the upgrade worker does.
std::vector<uint8_t> download(const DfuImageBase& image, size_t blockSize) {
  std::vector<uint8_t> sent;
  std::vector<uint8_t> block(blockSize);
  uint64_t position = 0;
  while (position < image.GetImageSize()) {
    uint64_t count = 0;
    // A read that succeeds with no bytes would keep the position where it is and loop for ever, so
    // it counts as a failure too.
    if (image.ReadFromImage(block, position, count) != TLSTATUS_SUCCESS || count == 0) {
      ADD_FAILURE() << "read failed at " << position;
      break;
    }
    sent.insert(sent.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(count));
    position += count;
  }
  return sent;
}

uint32_t uintProperty(const DfuImageBase& image, uint32_t id) {
  // Starts with a value that the tests do not expect, so an output left unwritten is noticed.
  uint32_t value = 0xFFFFFFFF;
  EXPECT_EQ(image.GetImagePropertyUint(id, value), TLSTATUS_SUCCESS) << "property " << id;
  return value;
}

// The image holds 1016 bytes, of which the last 16 are the suffix. Size and download must stop at
// 1000, while the ids written into the suffix are reported as properties.
TEST(DfuFileSuffix, IsCheckedAndKeptOutOfTheDownload) {
  korsdk::testing::TraceCapture quiet;
  const std::vector<uint8_t> firmware = pattern(1000);
  DfuImageRawBinary image;
  ASSERT_EQ(image.LoadFirmwareFromBuffer(withDfuSuffix(firmware, 0x1ED8, 0x004A, 0x0123), 0), TLSTATUS_SUCCESS);

  EXPECT_EQ(image.GetImageSize(), 1000u);
  // 1000 bytes in blocks of 64 take 15 full reads and a last one of 40.
  EXPECT_EQ(download(image, 64), firmware);
  EXPECT_EQ(uintProperty(image, TLDfuImageProperty_HasDfuSuffix), 1u);
  EXPECT_EQ(uintProperty(image, TLDfuImageProperty_SuffixVendorId), 0x1ED8u);
  EXPECT_EQ(uintProperty(image, TLDfuImageProperty_SuffixProductId), 0x004Au);
  EXPECT_EQ(uintProperty(image, TLDfuImageProperty_SuffixBcdDevice), 0x0123u);
  EXPECT_EQ(uintProperty(image, TLDfuImageProperty_SuffixBcdDfu), 0x0110u);
  uint64_t size = 0;
  EXPECT_EQ(image.GetImagePropertyUint64(TLDfuImageProperty_ImageSize, size), TLSTATUS_SUCCESS);
  EXPECT_EQ(size, 1000u);
}

// The suffix is 24 bytes long here. Taking off a fixed 16 would leave 108 bytes instead of 100.
TEST(DfuFileSuffix, LongerSuffixTakesBLengthBytesOff) {
  korsdk::testing::TraceCapture quiet;
  const std::vector<uint8_t> firmware = pattern(100);
  DfuImageRawBinary image;
  ASSERT_EQ(image.LoadFirmwareFromBuffer(withDfuSuffix(firmware, 1, 2, 3, 24), 0), TLSTATUS_SUCCESS);
  EXPECT_EQ(image.GetImageSize(), 100u);
  EXPECT_EQ(download(image, 4096), firmware);
}

// Bytes that do not have the form of a suffix are no error: the load succeeds and they stay part
// of the payload. The edits below leave the stored CRC as it was, so the passing loads also show
// that the form is judged before the CRC.
TEST(DfuFileSuffix, BytesThatAreNoValidSuffixAreDownloadedWhole) {
  korsdk::testing::TraceCapture quiet;
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<uint8_t> shortLength = withDfuSuffix(pattern(40), 1, 2, 3);
  // The length byte is the fifth from the end, in front of the four CRC bytes; 12 is less than the
  // 16 bytes a suffix needs.
  shortLength[shortLength.size() - 5] = 12;
  // A suffix that claims more bytes than the image has.
  std::vector<uint8_t> tooLong = withDfuSuffix(pattern(4), 1, 2, 3);
  // The image has 4 + 16 = 20 bytes, so 21 is the smallest length that does not fit.
  tooLong[tooLong.size() - 5] = 21;
  std::vector<uint8_t> noSignature = withDfuSuffix(pattern(40), 1, 2, 3);
  // Breaks the first of the three signature bytes, which stand right before the length byte.
  noSignature[noSignature.size() - 8] = 'X';
  const Case cases[] = {
      {"bLength below 16", shortLength},
      {"bLength beyond the bytes", tooLong},
      {"no UFD signature", noSignature},
      {"fewer than 16 bytes", pattern(15)},
  };
  for (const Case& item : cases) {
    DfuImageRawBinary image;
    ASSERT_EQ(image.LoadFirmwareFromBuffer(item.bytes, 0), TLSTATUS_SUCCESS) << item.what;
    EXPECT_EQ(image.GetImageSize(), item.bytes.size()) << item.what;
    EXPECT_EQ(download(image, 7), item.bytes) << item.what;
    EXPECT_EQ(uintProperty(image, TLDfuImageProperty_HasDfuSuffix), 0u) << item.what;
    // Starts at 1 so that the 0 expected below proves the refused call has reset it.
    uint32_t value = 1;
    EXPECT_EQ(image.GetImagePropertyUint(TLDfuImageProperty_SuffixVendorId, value), TLSTATUS_NOT_SUPPORTED);
    EXPECT_EQ(value, 0u);
  }
}

// The suffix keeps its form but its CRC no longer matches, which must fail the load rather than
// pass as an image without a suffix.
TEST(DfuFileSuffix, WrongCrcFailsTheLoadAndEmptiesTheImage) {
  korsdk::testing::TraceCapture capture;
  DfuImageRawBinary image;
  // A good image is loaded first, so the checks below show that the failed load removes it.
  ASSERT_EQ(image.LoadFirmwareFromBuffer(pattern(64), 0), TLSTATUS_SUCCESS);

  std::vector<uint8_t> damaged = withDfuSuffix(pattern(64), 1, 2, 3);
  // The changed byte lies in the firmware, not in the suffix: the suffix CRC covers both.
  damaged[10] ^= 0x01;
  EXPECT_EQ(image.LoadFirmwareFromBuffer(damaged, 0), TLSTATUS_CHECKSUM_ERROR);
  EXPECT_FALSE(image.HasData());
  EXPECT_EQ(image.GetImageSize(), 0u);
  EXPECT_TRUE(capture.contains("DFU file suffix damaged: crcSUM="));
}

TEST(DfuImageRawBinary, ReadsRejectBadPositionsAndEmptyImages) {
  korsdk::testing::TraceCapture quiet;
  DfuImageRawBinary image;
  std::vector<uint8_t> block(16);
  uint64_t count = 99;
  EXPECT_EQ(image.ReadFromImage(block, 0, count), TLSTATUS_NOT_POSSIBLE);
  EXPECT_EQ(count, 0u);

  ASSERT_EQ(image.LoadFirmwareFromBuffer(withDfuSuffix(pattern(20), 1, 2, 3), 0), TLSTATUS_SUCCESS);
  // The buffer holds 36 bytes, so position 20 exists in it, but it is the first byte of the suffix
  // and therefore out of range.
  EXPECT_EQ(image.ReadFromImage(block, 20, count), TLSTATUS_PARAMETER_REJECTED);
  EXPECT_EQ(image.ReadFromImage(block, 1u << 31, count), TLSTATUS_PARAMETER_REJECTED);
  ASSERT_EQ(image.ReadFromImage(block, 12, count), TLSTATUS_SUCCESS);
  // From position 12, 8 of the 20 payload bytes are left, fewer than the block could take.
  EXPECT_EQ(count, 8u);
  EXPECT_EQ(block[0], pattern(20)[12]);

  EXPECT_EQ(image.LoadFirmwareFromBuffer({}, 0), TLSTATUS_INVALID_FILE);
  EXPECT_FALSE(image.HasData());
}

TEST(DfuImageRawBinary, AddedBytesAllBecomePayload) {
  korsdk::testing::TraceCapture quiet;
  DfuImageRawBinary image;
  const std::vector<uint8_t> more = pattern(5);
  // Appending needs no earlier load: on an empty image the added bytes become the whole payload.
  ASSERT_EQ(image.AddToImage(more), TLSTATUS_SUCCESS);
  EXPECT_EQ(download(image, 3), more);

  const std::vector<uint8_t> withSuffix = withDfuSuffix(pattern(30), 1, 2, 3);
  ASSERT_EQ(image.LoadFirmwareFromBuffer(withSuffix, 0), TLSTATUS_SUCCESS);
  ASSERT_EQ(image.AddToImage(more), TLSTATUS_SUCCESS);
  std::vector<uint8_t> expected = withSuffix;
  expected.insert(expected.end(), more.begin(), more.end());
  // 30 bytes of firmware, the 16 of the old suffix and 5 new ones give 51, all of them now
  // downloaded.
  EXPECT_EQ(image.GetImageSize(), expected.size());
  EXPECT_EQ(download(image, 8), expected);
  EXPECT_EQ(uintProperty(image, TLDfuImageProperty_HasDfuSuffix), 0u);
}

TEST(DfuImageRawBinary, AnswersOnlyTheBaseProperties) {
  korsdk::testing::TraceCapture quiet;
  DfuImageRawBinary image;
  ASSERT_EQ(image.LoadFirmwareFromBuffer(pattern(64), 0), TLSTATUS_SUCCESS);
  uint32_t value = 0;
  uint64_t wide = 0;
  std::u16string text = u"x";
  // Holds ids that are not defined (0 and 20), ids that only a TL image answers (2, 3, 8 and 17)
  // and one that belongs to the 64-bit call (18).
  for (const uint32_t id : {0u, 2u, 3u, 8u, 17u, 18u, 20u}) {
    EXPECT_EQ(image.GetImagePropertyUint(id, value), TLSTATUS_NOT_SUPPORTED) << id;
  }
  EXPECT_EQ(image.GetImagePropertyUint64(TLDfuImageProperty_FlashBaseAddress, wide), TLSTATUS_NOT_SUPPORTED);
  EXPECT_EQ(image.GetImagePropertyString(TLDfuImageProperty_MetadataString1, text), TLSTATUS_NOT_SUPPORTED);
  EXPECT_TRUE(text.empty());
}

}  // namespace
}  // namespace tldfu
