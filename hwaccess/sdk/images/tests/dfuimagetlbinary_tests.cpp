/*
 * Checks the loading of TL images: where the metadata block may lie, when the CRC is verified,
 * which status each fault gives and what the properties return afterwards. Images come from
 * makeTlImage, whose layout fields are varied or whose bytes are damaged after building. Faults in
 * the block's place or the CRC fail the load and empty the image, whereas faults in single items
 * let it load and appear only when the item is read.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "sdk/base/tests/tracecapture.h"
#include "sdk/images/dfuimageproperty.h"
#include "sdk/images/dfuimagetlbinary.h"
#include "sdk/images/tests/imagefixtures.h"
#include "sdk/images/tlimagemetadata.h"

namespace tldfu {
namespace {

using testing::makeTlImage;
using testing::putLe;
using testing::TestItem;
using testing::textValue;
using testing::TlImageLayout;
using testing::uint32Value;

// Loads into a fresh image and checks on each call that status and state agree: success leaves
// both data and a metadata block, failure leaves neither. The CRC is verified unless a test passes
// other flags.
TLSTATUS load(const std::vector<uint8_t>& bytes, uint32_t flags = TLDFU_IMAGE_FLAG_VERIFY_CRC) {
  DfuImageTlBinary image;
  const TLSTATUS status = image.LoadFirmwareFromBuffer(bytes, flags);
  EXPECT_EQ(image.HasData(), status == TLSTATUS_SUCCESS);
  EXPECT_EQ(image.MetadataBlock().empty(), status != TLSTATUS_SUCCESS);
  return status;
}

TEST(DfuImageTlBinary, FindsTheMetadataBlockOnlyAtFourByteOffsets) {
  korsdk::testing::TraceCapture quiet;
  struct Case {
    size_t offset;
    TLSTATUS status;
  };
  // Offsets 2 and 130 are even but no multiples of 4, so an intact block there is not found and
  // the image counts as one without metadata.
  for (const Case item : {Case{0, TLSTATUS_SUCCESS}, Case{2, TLSTATUS_INVALID_FILE}, Case{4, TLSTATUS_SUCCESS},
                          Case{128, TLSTATUS_SUCCESS}, Case{130, TLSTATUS_INVALID_FILE}}) {
    TlImageLayout layout;
    layout.blockOffset = item.offset;
    EXPECT_EQ(load(makeTlImage(layout)), item.status) << "block at " << item.offset;
  }
}

// Either the caller's flag or bit 0 of the header flags is enough to demand a CRC. If neither
// asks, an image without one loads; if one asks, a missing CRC or one of the wrong size fails the
// load.
TEST(DfuImageTlBinary, ChecksTheCrcWhenTheFlagOrTheHeaderAsks) {
  korsdk::testing::TraceCapture quiet;
  struct Case {
    uint16_t headerFlags;
    uint16_t crcValueSize;
    uint32_t loadFlags;
    TLSTATUS status;
  };
  const Case cases[] = {
      {0x0000, 0, 0, TLSTATUS_SUCCESS},
      {0x0000, 0, TLDFU_IMAGE_FLAG_VERIFY_CRC, TLSTATUS_CHECKSUM_MISSING},
      {0x0001, 0, 0, TLSTATUS_CHECKSUM_MISSING},
      {0x0000, 4, 0, TLSTATUS_SUCCESS},
      {0x0001, 4, 0, TLSTATUS_SUCCESS},
      {0x0000, 2, TLDFU_IMAGE_FLAG_VERIFY_CRC, TLSTATUS_INVALID_DATA},
  };
  for (const Case& item : cases) {
    TlImageLayout layout;
    layout.headerFlags = item.headerFlags;
    layout.crcValueSize = item.crcValueSize;
    EXPECT_EQ(load(makeTlImage(layout), item.loadFlags), item.status)
        << "flags " << item.headerFlags << ", crcValueSize " << item.crcValueSize << ", load flags " << item.loadFlags;
  }

  // A damaged byte is seen only when the CRC is checked.
  TlImageLayout unchecked;
  // The header must not ask for the CRC, so that the load flag alone decides between the two loads
  // below.
  unchecked.headerFlags = 0;
  std::vector<uint8_t> damaged = makeTlImage(unchecked);
  damaged[100] ^= 0x40;
  // Success here does not mean that the image is intact, just that nobody asked.
  EXPECT_EQ(load(damaged, 0), TLSTATUS_SUCCESS);
  EXPECT_EQ(load(damaged, TLDFU_IMAGE_FLAG_VERIFY_CRC), TLSTATUS_CHECKSUM_ERROR);
}

TEST(DfuImageTlBinary, ImageWhosePayloadIsNoMultipleOfFourLoadsOnlyWithoutACrcRequest) {
  korsdk::testing::TraceCapture quiet;
  TlImageLayout layout;
  layout.coveredSize = 996;
  layout.tail = 1;
  layout.headerFlags = 0;
  const std::vector<uint8_t> bytes = makeTlImage(layout);
  // 996 covered bytes, 4 of CRC and 1 of tail make 1001, which is one more than a multiple of 4.
  // The size matters to the CRC calculation only, so the load without it passes.
  ASSERT_EQ(bytes.size(), 1001u);
  EXPECT_EQ(load(bytes, 0), TLSTATUS_SUCCESS);
  EXPECT_EQ(load(bytes, TLDFU_IMAGE_FLAG_VERIFY_CRC), TLSTATUS_INVALID_SIZE);
}

TEST(DfuImageTlBinary, RefusesHeadersWhoseCrcFieldsAreOutOfRule) {
  korsdk::testing::TraceCapture quiet;
  struct Case {
    const char* what;
    uint64_t coveredSize;
    uint16_t padding;
    uint64_t claimedSize;
    TLSTATUS status;
  };
  // The rules apply to the covered size plus padding, where the CRC is expected: 254 + 2 = 256 is
  // aligned and passes, 255 + 0 is not. In the wrapping case the claimed size is 2^64 - 4, and
  // adding 4 gives 0, which must not pass for a small offset.
  const Case cases[] = {
      {"covered area below 64 bytes", 60, 0, 60, TLSTATUS_INVALID_SIZE},
      {"CRC at an unaligned offset", 256, 0, 255, TLSTATUS_INVALID_LENGTH},
      {"CRC behind the end", 256, 0, 4096, TLSTATUS_FAILED},
      {"covered size that wraps round", 256, 4, ~uint64_t{0} - 3, TLSTATUS_FAILED},
      {"padding", 254, 2, 254, TLSTATUS_SUCCESS},
  };
  for (const Case& item : cases) {
    TlImageLayout layout;
    layout.coveredSize = item.coveredSize;
    layout.padding = item.padding;
    std::vector<uint8_t> bytes = makeTlImage(layout);
    if (item.claimedSize != item.coveredSize) {
      // Overwrites the 8-byte covered size in the finished header. The stored CRC is not renewed,
      // but these cases must fail before any sums are compared.
      putLe(bytes, 0x30, item.claimedSize, 8);
    }
    EXPECT_EQ(load(bytes), item.status) << item.what;
  }
}

TEST(DfuImageTlBinary, MetadataBlockMustFitInThePayload) {
  korsdk::testing::TraceCapture capture;
  TlImageLayout layout;
  layout.blockOffset = 200;
  layout.items = {{1, 1, textValue("a long enough name to cross the end")}};
  // No CRC is present or asked for, so the failure can come only from the place of the block.
  layout.headerFlags = 0;
  layout.crcValueSize = 0;
  std::vector<uint8_t> bytes = makeTlImage(layout);
  // Cuts off the end of the last item while the header still gives the full size of the block.
  bytes.resize(bytes.size() - 4);
  EXPECT_EQ(load(bytes, 0), TLSTATUS_INVALID_FILE);
  // A missing block gives the same status, so the trace has to show that the block was found and
  // did not fit.
  EXPECT_TRUE(capture.contains("data crosses boundary"));
}

// Each cause of a failed load answers the engine's code for it, which the
// DFU facade's status table knows; where causes share a code the trace
// tells them apart.
TEST(DfuImageTlBinary, EachCauseOfAFailedLoadAnswersTheEnginesCodeAndTracesItsCause) {
  std::vector<uint8_t> suffixed = testing::withDfuSuffix(makeTlImage({}), 1, 2, 3);
  // Flips bits in the last byte of the suffix CRC; the TL image in front of it stays intact.
  suffixed[suffixed.size() - 1] ^= 0xFF;
  TlImageLayout noCrc;
  noCrc.crcValueSize = 0;
  std::vector<uint8_t> damaged = makeTlImage({});
  damaged[200] ^= 0x01;
  TlImageLayout unaligned;
  // 256 covered bytes, 4 of CRC and 2 of tail give the 262 bytes named in the expected trace.
  unaligned.tail = 2;
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    TLSTATUS status;
    const char* trace;
  };
  const Case cases[] = {
      {"too small", std::vector<uint8_t>(56, 0), TLSTATUS_INVALID_FILE, "cannot hold a metadata block"},
      {"no metadata", std::vector<uint8_t>(512, 0x33), TLSTATUS_INVALID_FILE, "No metadata block found"},
      {"suffix CRC", suffixed, TLSTATUS_CHECKSUM_ERROR, "DFU file suffix damaged: crcSUM="},
      {"image CRC", damaged, TLSTATUS_CHECKSUM_ERROR, "!= crcIMG="},
      {"CRC missing", makeTlImage(noCrc), TLSTATUS_CHECKSUM_MISSING, "image has no CRC"},
      {"not whole words", makeTlImage(unaligned), TLSTATUS_INVALID_SIZE, "invalid areaSize 262"},
  };
  for (const Case& item : cases) {
    // A new capture for each case, so that a text traced by an earlier case cannot satisfy this
    // one.
    korsdk::testing::TraceCapture capture;
    EXPECT_EQ(load(item.bytes), item.status) << item.what;
    EXPECT_TRUE(capture.contains(item.trace)) << item.what;
  }

  korsdk::testing::TraceCapture quiet;
  DfuImageTlBinary fromFile;
  // The reader's error must come through both load methods unchanged, without a verification of
  // the empty image replacing it.
  EXPECT_EQ(fromFile.LoadFirmwareImageFromFile(u"/nonexistent/firmware.bin", 0), tlStatusFromErrno(ENOENT));
}

// Covers two ways to lose a loaded image: a second load that fails, and a later VerifyImage call
// with stricter flags.
TEST(DfuImageTlBinary, FailedLoadEmptiesAnImageThatHeldOne) {
  korsdk::testing::TraceCapture quiet;
  DfuImageTlBinary image;
  ASSERT_EQ(image.LoadFirmwareFromBuffer(makeTlImage({}), TLDFU_IMAGE_FLAG_VERIFY_CRC), TLSTATUS_SUCCESS);
  ASSERT_FALSE(image.MetadataBlock().empty());
  // 512 zero bytes are large enough and load as plain bytes, so it is the search for the block
  // that fails and has to clear them.
  EXPECT_EQ(image.LoadFirmwareFromBuffer(std::vector<uint8_t>(512, 0), 0), TLSTATUS_INVALID_FILE);
  EXPECT_FALSE(image.HasData());
  EXPECT_TRUE(image.MetadataBlock().empty());
  uint32_t value = 7;
  EXPECT_EQ(image.GetImagePropertyUint(TLDfuImageProperty_TargetId, value), TLSTATUS_NOT_POSSIBLE);
  EXPECT_EQ(value, 0u);
  // With nothing loaded, VerifyImage reports that there is no image rather than that the file is
  // invalid.
  EXPECT_EQ(image.VerifyImage(0), TLSTATUS_NOT_AVAILABLE);

  // A verification that fails after a load that passed empties it too.
  TlImageLayout noCrc;
  noCrc.headerFlags = 0;
  noCrc.crcValueSize = 0;
  // The same image passes first and fails next: it has no CRC, which matters only once the flag
  // asks for it.
  ASSERT_EQ(image.LoadFirmwareFromBuffer(makeTlImage(noCrc), 0), TLSTATUS_SUCCESS);
  EXPECT_EQ(image.VerifyImage(TLDFU_IMAGE_FLAG_VERIFY_CRC), TLSTATUS_CHECKSUM_MISSING);
  EXPECT_FALSE(image.HasData());
  EXPECT_TRUE(image.MetadataBlock().empty());
}

TEST(DfuImageTlBinary, SuffixIsKeptOutOfTheMetadataScanAndTheCrc) {
  korsdk::testing::TraceCapture quiet;
  const std::vector<uint8_t> plain = makeTlImage({});
  DfuImageTlBinary image;
  // The flag value 1 asks for the CRC check. If the 16 suffix bytes were counted as part of the
  // image, the sum would no longer match and the load would fail.
  ASSERT_EQ(image.LoadFirmwareFromBuffer(testing::withDfuSuffix(plain, 0x194F, 0x0610, 0x0101), 1), TLSTATUS_SUCCESS);
  EXPECT_EQ(image.GetImageSize(), plain.size());
  uint32_t crc = 0;
  ASSERT_EQ(image.GetImagePropertyUint(TLDfuImageProperty_CrcSum, crc), TLSTATUS_SUCCESS);
  // The CRC stands right behind the 256 covered bytes, so the property must give the four bytes
  // stored there.
  EXPECT_EQ(crc, testing::getLe(plain, 256, 4));
}

// Reads each kind of property from one image. The block starts at offset 8, so a reader that took
// the payload's start for the header would return wrong values.
TEST(DfuImageTlBinary, ReportsHeaderFieldsItemsAndTheStoredCrc) {
  korsdk::testing::TraceCapture quiet;
  TlImageLayout layout;
  layout.targetTypeId = 1;
  layout.targetId = 0xBB;
  layout.blockOffset = 8;
  std::vector<uint8_t> unterminated = textValue("cut");
  layout.items = {
      {FLASH_BASE_ADDRESS, kValueUint32, uint32Value(0x08000000)},
      {kItemString1, kValueCharString, textValue(std::string("Amp \xE9") + '\0' + "hidden")},
      {IMAGE_BASE_ADDRESS, kValueUint32, uint32Value(0x08004000)},
      {kItemString2, kValueCharString, unterminated},
  };
  const std::vector<uint8_t> bytes = makeTlImage(layout);
  DfuImageTlBinary image;
  ASSERT_EQ(image.LoadFirmwareFromBuffer(bytes, 1), TLSTATUS_SUCCESS);

  // The first and last 16-bit values and both 32-bit ones are read, which tests the ends of the
  // index calculation.
  const std::pair<uint32_t, uint32_t> uints[] = {
      {TLDfuImageProperty_TargetTypeId, 1},      {TLDfuImageProperty_TargetId, 0xBB},
      {TLDfuImageProperty_Value16_0, 0x0A01},    {TLDfuImageProperty_Value16_3, 0x0A04},
      {TLDfuImageProperty_Value32_0, 0x11223344}, {TLDfuImageProperty_Value32_1, 0x55667788},
      {TLDfuImageProperty_HasDfuSuffix, 0},
      {TLDfuImageProperty_CrcSum, static_cast<uint32_t>(testing::getLe(bytes, 256, 4))},
  };
  for (const auto& [id, expected] : uints) {
    uint32_t value = 0;
    EXPECT_EQ(image.GetImagePropertyUint(id, value), TLSTATUS_SUCCESS) << id;
    EXPECT_EQ(value, expected) << id;
  }
  uint64_t address = 0;
  EXPECT_EQ(image.GetImagePropertyUint64(TLDfuImageProperty_FlashBaseAddress, address), TLSTATUS_SUCCESS);
  EXPECT_EQ(address, 0x08000000u);
  EXPECT_EQ(image.GetImagePropertyUint64(TLDfuImageProperty_ImageBaseAddress, address), TLSTATUS_SUCCESS);
  EXPECT_EQ(address, 0x08004000u);
  EXPECT_EQ(image.GetImagePropertyUint64(TLDfuImageProperty_ImageSize, address), TLSTATUS_SUCCESS);
  EXPECT_EQ(address, bytes.size());

  std::u16string text;
  EXPECT_EQ(image.GetImagePropertyString(TLDfuImageProperty_MetadataString1, text), TLSTATUS_SUCCESS);
  EXPECT_EQ(text, u"Amp \u00e9");
  EXPECT_EQ(image.GetImagePropertyString(TLDfuImageProperty_MetadataString2, text), TLSTATUS_SUCCESS);
  EXPECT_EQ(text, u"cut");
  // An id that is valid for one call is still refused by a call of another type.
  EXPECT_EQ(image.GetImagePropertyString(TLDfuImageProperty_CrcSum, text), TLSTATUS_NOT_SUPPORTED);

  uint32_t value = 0;
  // Suffix ids go on to the base class, which refuses them because this image has no suffix.
  EXPECT_EQ(image.GetImagePropertyUint(TLDfuImageProperty_SuffixProductId, value), TLSTATUS_NOT_SUPPORTED);
  EXPECT_EQ(image.GetImagePropertyUint(99, value), TLSTATUS_NOT_SUPPORTED);
  EXPECT_EQ(image.GetImagePropertyUint64(99, address), TLSTATUS_NOT_SUPPORTED);
}

TEST(DfuImageTlBinary, MissingOrMistypedItemsAreReportedOnRead) {
  korsdk::testing::TraceCapture quiet;
  TlImageLayout layout;
  // Each item has a known id but the other item's type. Such an item is found and then refused for
  // its type, which gives a different status from an item that is absent.
  layout.items = {{kItemString1, kValueUint32, uint32Value(5)}, {FLASH_BASE_ADDRESS, kValueCharString, textValue("x")}};
  DfuImageTlBinary image;
  ASSERT_EQ(image.LoadFirmwareFromBuffer(makeTlImage(layout), 1), TLSTATUS_SUCCESS);
  std::u16string text;
  uint64_t address = 0;
  EXPECT_EQ(image.GetImagePropertyString(TLDfuImageProperty_MetadataString1, text), TLSTATUS_INVALID_TYPE);
  EXPECT_EQ(image.GetImagePropertyString(TLDfuImageProperty_MetadataString2, text), TLSTATUS_OBJECT_NOT_FOUND);
  EXPECT_EQ(image.GetImagePropertyUint64(TLDfuImageProperty_FlashBaseAddress, address), TLSTATUS_INVALID_TYPE);
  EXPECT_EQ(image.GetImagePropertyUint64(TLDfuImageProperty_ImageBaseAddress, address), TLSTATUS_OBJECT_NOT_FOUND);

  TlImageLayout noCrc;
  noCrc.headerFlags = 0;
  noCrc.crcValueSize = 0;
  ASSERT_EQ(image.LoadFirmwareFromBuffer(makeTlImage(noCrc), 0), TLSTATUS_SUCCESS);
  uint32_t crc = 0;
  // The load passed because nobody asked for the CRC; asking for its value now reports it missing.
  EXPECT_EQ(image.GetImagePropertyUint(TLDfuImageProperty_CrcSum, crc), TLSTATUS_CHECKSUM_MISSING);
}

// Items are not checked at load: the walk through them stops at the end of
// the block or at the first damaged item, never reads past the block, and
// an item it does not reach reads as not found. Genuine images pad their
// metadata blocks with zeros.
TEST(DfuImageTlBinary, DamagedMetadataItemsLoadAndReadAsNotFound) {
  korsdk::testing::TraceCapture quiet;
  struct Case {
    const char* what;
    TestItem item;
    size_t slack;
    // Says whether a search for the id of the item under test succeeds; nextFound says the same
    // for the good item placed behind it.
    bool itemFound;
    bool nextFound;
  };
  TestItem badMagic{kItemString1, kValueCharString, textValue("a")};
  badMagic.magic = 0xE2BEADDF;
  TestItem shortHeader{kItemString1, kValueCharString, textValue("a")};
  // One byte below the 16 that an item header needs.
  shortHeader.headerSize = 15;
  TestItem versionZero{kItemString1, kValueCharString, textValue("a")};
  versionZero.version = 0;
  // Zero padding comes after the last item and hides nothing. A damaged item stops the walk, so
  // the good item behind it is lost as well. An item of unknown type is not damaged, even without
  // a value, and the walk goes past it.
  const Case cases[] = {
      {"zero padding of 64 bytes", {kItemString1, kValueCharString, textValue("ab")}, 64, true, true},
      {"padding shorter than an item header", {kItemString1, kValueCharString, textValue("ab")}, 8, true, true},
      {"an empty string item", {kItemString1, kValueCharString, {}}, 0, false, false},
      {"a 32-bit item of two bytes", {FLASH_BASE_ADDRESS, kValueUint32, {1, 2}}, 0, false, false},
      {"wrong magic", badMagic, 0, false, false},
      {"item header below 16 bytes", shortHeader, 0, false, false},
      {"item version 0", versionZero, 0, false, false},
      {"an item of an unknown type without a value", {77, 9, {}}, 0, true, true},
  };
  for (const Case& c : cases) {
    TlImageLayout layout;
    // The item under test stands between two good ones: the one in front must stay readable in
    // each case, the one behind depends on whether the walk gets past the middle.
    layout.items = {{kItemString2, kValueCharString, textValue("fine")}, c.item,
                    {IMAGE_BASE_ADDRESS, kValueUint32, uint32Value(0x08000000)}};
    layout.blockSlack = c.slack;
    DfuImageTlBinary image;
    ASSERT_EQ(image.LoadFirmwareFromBuffer(makeTlImage(layout), TLDFU_IMAGE_FLAG_VERIFY_CRC), TLSTATUS_SUCCESS)
        << c.what;
    std::u16string text;
    EXPECT_EQ(image.GetImagePropertyString(TLDfuImageProperty_MetadataString2, text), TLSTATUS_SUCCESS) << c.what;
    EXPECT_EQ(text, u"fine") << c.what;
    MetadataItem item;
    // Searches the block directly, because an id such as 77 has no image property that would read
    // it.
    EXPECT_EQ(TLFindNextImgMetadataItem(image.MetadataBlock(), c.item.id, item),
              c.itemFound ? TLSTATUS_SUCCESS : TLSTATUS_OBJECT_NOT_FOUND)
        << c.what;
    uint64_t address = 0;
    EXPECT_EQ(image.GetImagePropertyUint64(TLDfuImageProperty_ImageBaseAddress, address),
              c.nextFound ? TLSTATUS_SUCCESS : TLSTATUS_OBJECT_NOT_FOUND)
        << c.what;
  }
  {
    // The damaged items that the properties read: not found, not refused.
    TlImageLayout layout;
    // An empty string counts as damaged, so the property answers not found instead of success with
    // an empty text.
    layout.items = {{kItemString1, kValueCharString, {}}};
    DfuImageTlBinary image;
    ASSERT_EQ(image.LoadFirmwareFromBuffer(makeTlImage(layout), TLDFU_IMAGE_FLAG_VERIFY_CRC), TLSTATUS_SUCCESS);
    std::u16string text;
    EXPECT_EQ(image.GetImagePropertyString(TLDfuImageProperty_MetadataString1, text), TLSTATUS_OBJECT_NOT_FOUND);
    layout.items = {{FLASH_BASE_ADDRESS, kValueUint32, {1, 2}}};
    ASSERT_EQ(image.LoadFirmwareFromBuffer(makeTlImage(layout), TLDFU_IMAGE_FLAG_VERIFY_CRC), TLSTATUS_SUCCESS);
    uint64_t address = 0;
    EXPECT_EQ(image.GetImagePropertyUint64(TLDfuImageProperty_FlashBaseAddress, address), TLSTATUS_OBJECT_NOT_FOUND);
  }

  // An item whose value runs past the end of the block: the image loads, the
  // item is not read.
  TlImageLayout layout;
  layout.items = {{kItemString1, kValueCharString, textValue("abcd")}};
  std::vector<uint8_t> bytes = makeTlImage(layout);
  // The block's header takes 60 bytes, and the size of its first item stands 8 bytes into that
  // item. The new size of 16 + 5 claims one byte more than the 16 + 4 that "abcd" takes up.
  putLe(bytes, 60 + 8, 16 + 5, 4);
  // The edit changed bytes that the CRC covers. Without a new CRC the load would fail on the sum
  // and the item walk would not be tested.
  testing::resealCrc(bytes);
  DfuImageTlBinary image;
  ASSERT_EQ(image.LoadFirmwareFromBuffer(bytes, TLDFU_IMAGE_FLAG_VERIFY_CRC), TLSTATUS_SUCCESS);
  std::u16string text;
  EXPECT_EQ(image.GetImagePropertyString(TLDfuImageProperty_MetadataString1, text), TLSTATUS_OBJECT_NOT_FOUND);
}

}  // namespace
}  // namespace tldfu
