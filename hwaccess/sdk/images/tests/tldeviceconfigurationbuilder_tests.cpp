/*
 * Checks the builder that wraps a serial number, as a USB string descriptor, in a TL image of its
 * own. The image is examined first as raw bytes at fixed offsets, then through the loader and the
 * metadata lookup, so the builder is tested against both the layout and its readers. The last test
 * covers the length limit and the state of the output after a failure.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sdk/base/tests/tracecapture.h"
#include "sdk/images/dfuimageproperty.h"
#include "sdk/images/dfuimagetlbinary.h"
#include "sdk/images/tests/imagefixtures.h"
#include "sdk/images/tldeviceconfigurationbuilder.h"
#include "sdk/images/tlimagemetadata.h"

namespace tldfu {
namespace {

using testing::getLe;

TEST(TLBuildSerialNumberDeviceConfig, LaysOutTheImageFieldByField) {
  struct Case {
    std::u16string serial;
    size_t descriptorLength;
    size_t size;
    size_t aligned;
  };
  // The descriptor takes 2 + 2 * characters bytes, and the block adds a 60-byte header and a
  // 16-byte item header. "SN123456" gives 18, then 60 + 16 + 18 = 94, rounded up to 96 for 4-byte
  // alignment.
  const Case cases[] = {
      {u"abc", 8, 84, 84},
      {u"SN123456", 18, 94, 96},
      {u"", 2, 78, 80},
  };
  for (const Case& item : cases) {
    // Starts with stale bytes to show that the builder replaces the content instead of appending
    // to it.
    std::vector<uint8_t> image{1, 2, 3};
    ASSERT_EQ(TLBuildSerialNumberDeviceConfig(image, 0x42, item.serial.c_str()), TLSTATUS_SUCCESS);
    ASSERT_EQ(image.size(), item.aligned + 4);

    EXPECT_EQ(getLe(image, 0x00, 2), 60u);
    EXPECT_EQ(getLe(image, 0x02, 2), 1u);
    EXPECT_EQ(getLe(image, 0x04, 4), 0xE1BEADDEu);
    EXPECT_EQ(std::string(image.begin() + 8, image.begin() + 24), "TL#IMG#METADATA#");
    EXPECT_EQ(getLe(image, 0x18, 4), item.size);
    EXPECT_EQ(getLe(image, 0x1C, 2), 0x0013u);
    EXPECT_EQ(image[0x1E], 3);
    EXPECT_EQ(image[0x1F], 0x42);
    EXPECT_EQ(getLe(image, 0x20, 8), 0u);
    // Reads four 2-byte fields at once: the first is 1 and the other three are 0.
    EXPECT_EQ(getLe(image, 0x28, 8), 1u);
    // The covered size ends with the block; the padding, 0 or 2 bytes here, is stated separately
    // in the next field.
    EXPECT_EQ(getLe(image, 0x30, 8), item.size);
    EXPECT_EQ(getLe(image, 0x38, 2), item.aligned - item.size);
    EXPECT_EQ(getLe(image, 0x3A, 2), 4u);

    // Item 100: a USB string descriptor of the characters, without the NUL.
    EXPECT_EQ(getLe(image, 60, 2), 16u);
    EXPECT_EQ(getLe(image, 62, 2), 1u);
    EXPECT_EQ(getLe(image, 64, 4), 0xE2BEADDEu);
    // The item size includes its own 16-byte header but not the padding after the block.
    EXPECT_EQ(getLe(image, 68, 4), 16 + item.descriptorLength);
    EXPECT_EQ(getLe(image, 72, 2), 100u);
    EXPECT_EQ(getLe(image, 74, 2), 5u);
    // The descriptor's length byte counts itself and the type byte, so an empty serial still gives
    // 2.
    EXPECT_EQ(image[76], item.descriptorLength);
    EXPECT_EQ(image[77], 3);
    for (size_t index = 0; index < item.serial.size(); ++index) {
      EXPECT_EQ(getLe(image, 78 + 2 * index, 2), item.serial[index]);
    }
    for (size_t index = item.size; index < item.aligned; ++index) {
      EXPECT_EQ(image[index], 0);
    }
    // The CRC is stored after the padding but computed without it.
    EXPECT_EQ(getLe(image, item.aligned, 4), ~testing::bitwiseCrcRegister(image.data(), item.size));
  }
}

TEST(TLBuildSerialNumberDeviceConfig, BuiltImagePassesVerificationAndNamesItsTarget) {
  korsdk::testing::TraceCapture quiet;
  std::vector<uint8_t> bytes;
  ASSERT_EQ(TLBuildSerialNumberDeviceConfig(bytes, 2, u"abc"), TLSTATUS_SUCCESS);
  // 84 bytes of block, no padding and 4 bytes of CRC.
  ASSERT_EQ(bytes.size(), 88u);

  DfuImageTlBinary image;
  ASSERT_EQ(image.LoadFirmwareFromBuffer(bytes, TLDFU_IMAGE_FLAG_VERIFY_CRC), TLSTATUS_SUCCESS);
  EXPECT_EQ(image.GetImageSize(), 88u);
  uint32_t value = 0;
  EXPECT_EQ(image.GetImagePropertyUint(TLDfuImageProperty_TargetTypeId, value), TLSTATUS_SUCCESS);
  EXPECT_EQ(value, 3u);
  EXPECT_EQ(image.GetImagePropertyUint(TLDfuImageProperty_TargetId, value), TLSTATUS_SUCCESS);
  EXPECT_EQ(value, 2u);
  EXPECT_EQ(image.GetImagePropertyUint(TLDfuImageProperty_CrcSum, value), TLSTATUS_SUCCESS);
  EXPECT_EQ(value, getLe(bytes, 84, 4));

  MetadataItem item;
  ASSERT_EQ(TLFindNextImgMetadataItem(image.MetadataBlock(), kItemUsbSerialNumber, item), TLSTATUS_SUCCESS);
  EXPECT_EQ(item.valueType, kValueUsbStringDescriptor);
  EXPECT_EQ(std::vector<uint8_t>(item.value.begin(), item.value.end()),
            (std::vector<uint8_t>{8, 3, 'a', 0, 'b', 0, 'c', 0}));

  // Any changed byte of the covered area is caught.
  bytes[80] ^= 0x01;
  // Byte 80 is the low byte of 'b' (76 + 2 + 2). The CRC at 84 still belongs to the old content,
  // so the two disagree.
  EXPECT_EQ(image.LoadFirmwareFromBuffer(bytes, TLDFU_IMAGE_FLAG_VERIFY_CRC), TLSTATUS_CHECKSUM_ERROR);
}

TEST(TLBuildSerialNumberDeviceConfig, AcceptsSerialNumbersUpToTheLongestDescriptor) {
  korsdk::testing::TraceCapture capture;
  struct Case {
    size_t characters;
    TLSTATUS status;
  };
  // 126 characters need 254 bytes, the largest even length that fits the one-byte field; 127 need
  // 256. With 400 the length is 802, which would pass as 34 if it were cut to a byte before the
  // check.
  for (const Case item : {Case{126, TLSTATUS_SUCCESS}, Case{127, TLSTATUS_INVALID_LENGTH}, Case{400, TLSTATUS_INVALID_LENGTH}}) {
    const std::u16string serial(item.characters, u'7');
    std::vector<uint8_t> image{9};
    EXPECT_EQ(TLBuildSerialNumberDeviceConfig(image, 1, serial.c_str()), item.status) << item.characters;
    if (item.status == TLSTATUS_SUCCESS) {
      EXPECT_EQ(image[76], 254);
      // 76 + 254 = 330, so 2 bytes of padding reach 332 before the CRC.
      EXPECT_EQ(image.size(), 76u + 254 + 2 + 4);
    } else {
      // The vector held a 9 before the call, so a refusal has to clear it.
      EXPECT_TRUE(image.empty());
    }
  }
  EXPECT_TRUE(capture.contains("required string descriptor length 256 exceeds max. 254"));

  std::vector<uint8_t> image{9};
  // A null pointer is an error, unlike the empty string, which builds a valid image in the first
  // test.
  EXPECT_EQ(TLBuildSerialNumberDeviceConfig(image, 1, nullptr), TLSTATUS_INVALID_PARAMETER);
  EXPECT_TRUE(image.empty());
  EXPECT_TRUE(capture.contains("serialNumber is nullptr"));
}

}  // namespace
}  // namespace tldfu
