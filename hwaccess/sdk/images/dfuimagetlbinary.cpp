/*
 * Adds a metadata block to the base image: after the base has loaded the bytes, VerifyImage finds
 * the block in the payload, checks the CRC where asked and records where the block lies. The
 * property calls read the header, the items and the stored CRC through that record and pass ids
 * they don't know to the base class. A failed verification empties the image, so a block is on
 * record only for an image that passed its checks.
 */
#include "sdk/images/dfuimagetlbinary.h"

#include "sdk/base/trace.h"
#include "sdk/base/utf16.h"
#include "sdk/images/dfuimageproperty.h"
#include "sdk/images/tlimagecrc.h"
#include "sdk/images/tlimagemetadata.h"

namespace tldfu {

using korsdk::dfuApiTrace;
using korsdk::kTraceError;
using korsdk::trace;

// The block's place must go together with the bytes: left behind, it would point into whatever is
// loaded next.
void DfuImageTlBinary::Clear() {
  metadataOffset_.reset();
  metadataSize_ = 0;
  DfuImageBase::Clear();
}

bool DfuImageTlBinary::HasMetadata() const {
  return HasData() && metadataOffset_.has_value();
}

// The view is built anew on each call from offset and size. AddToImage never shortens the payload,
// so the recorded range still fits after it, but a view taken before it points into the released
// buffer.
std::span<const uint8_t> DfuImageTlBinary::MetadataBlock() const {
  if (!HasMetadata()) {
    return {};
  }
  return Payload().subspan(*metadataOffset_, metadataSize_);
}

TLSTATUS DfuImageTlBinary::LoadFirmwareImageFromFile(std::u16string_view path, uint32_t flags) {
  TLSTATUS status = LoadFromFile(path);
  // The base class has already traced the cause and left the image empty, so there is nothing to
  // verify or undo.
  if (status != TLSTATUS_SUCCESS) {
    return status;
  }
  status = VerifyImage(flags);
  if (status != TLSTATUS_SUCCESS) {
    trace(dfuApiTrace(), kTraceError, "tldfu::DfuImageTlBinary::LoadFirmwareImageFromFile",
          "VerifyImage {} failed, st={:#x}", korsdk::utf16ToUtf8(path), status);
  }
  return status;
}

TLSTATUS DfuImageTlBinary::LoadFirmwareFromBuffer(std::span<const uint8_t> bytes, uint32_t flags) {
  TLSTATUS status = LoadFromBuffer(bytes);
  if (status != TLSTATUS_SUCCESS) {
    return status;
  }
  status = VerifyImage(flags);
  if (status != TLSTATUS_SUCCESS) {
    trace(dfuApiTrace(), kTraceError, "tldfu::DfuImageTlBinary::LoadFirmwareFromBuffer", "VerifyImage failed, st={:#x}",
          status);
  }
  return status;
}

// Can be called again on a loaded image, for instance with stricter flags. The old record is
// dropped first, so a failure cannot leave the block of an earlier run behind.
TLSTATUS DfuImageTlBinary::VerifyImage(uint32_t flags) {
  metadataOffset_.reset();
  metadataSize_ = 0;
  const TLSTATUS status = FindAndCheckMetadata(flags);
  if (status != TLSTATUS_SUCCESS) {
    // An image that fails its checks is never downloaded.
    Clear();
  }
  return status;
}

// Works in the order size, block, CRC and writes the record last, so a failure on the way leaves
// no block recorded. Its traces carry the name of VerifyImage, its caller.
TLSTATUS DfuImageTlBinary::FindAndCheckMetadata(uint32_t flags) {
  constexpr const char* kFunction = "tldfu::DfuImageTlBinary::VerifyImage";
  if (!HasData()) {
    trace(dfuApiTrace(), kTraceError, kFunction, "No image loaded");
    return TLSTATUS_NOT_AVAILABLE;
  }
  // The payload has lost its DFU suffix already, so neither the search nor the CRC sees those
  // bytes.
  const std::span<const uint8_t> payload = Payload();
  if (payload.size() < kMetadataHeaderSize) {
    trace(dfuApiTrace(), kTraceError, kFunction, "image of {} bytes cannot hold a metadata block", payload.size());
    return TLSTATUS_INVALID_FILE;
  }
  const std::span<const uint8_t> block = TLFindImgMetadataBlock(payload);
  if (block.empty()) {
    trace(dfuApiTrace(), kTraceError, kFunction, "No metadata block found");
    return TLSTATUS_INVALID_FILE;
  }
  // The CRC function takes a list of areas; here the whole payload is the one area.
  const std::span<const uint8_t> areas[] = {payload};
  // Items are not checked here: a damaged item only reads as not found, and
  // genuine images pad their blocks with zeros that are no item.
  const TLSTATUS status = TLVerifyImageCrc(block, areas, flags);
  if (status != TLSTATUS_SUCCESS) {
    trace(dfuApiTrace(), kTraceError, kFunction, "TLVerifyImageCrc failed, st={:#x}", status);
    return status;
  }
  // The block is a view into the payload, so the distance between the two pointers is its offset.
  metadataOffset_ = static_cast<size_t>(block.data() - payload.data());
  metadataSize_ = block.size();
  return TLSTATUS_SUCCESS;
}

TLSTATUS DfuImageTlBinary::GetImagePropertyUint(uint32_t propertyId, uint32_t& value) const {
  constexpr const char* kFunction = "tldfu::DfuImageTlBinary::GetImagePropertyUint";
  // The header properties have consecutive ids, 2 to 9, so a range check picks them out. Inserting
  // an id among them in the property list would break this check and the index arithmetic below.
  const bool headerProperty = propertyId >= TLDfuImageProperty_TargetTypeId && propertyId <= TLDfuImageProperty_Value32_1;
  if (!headerProperty && propertyId != TLDfuImageProperty_CrcSum) {
    return DfuImageBase::GetImagePropertyUint(propertyId, value);
  }
  value = 0;
  if (!HasMetadata()) {
    trace(dfuApiTrace(), kTraceError, kFunction, "No valid image loaded");
    return TLSTATUS_NOT_POSSIBLE;
  }
  const std::span<const uint8_t> block = MetadataBlock();
  const MetadataHeader header = ReadMetadataHeader(block);
  switch (propertyId) {
    case TLDfuImageProperty_TargetTypeId:
      value = header.targetTypeId;
      return TLSTATUS_SUCCESS;
    case TLDfuImageProperty_TargetId:
      value = header.targetId;
      return TLSTATUS_SUCCESS;
    case TLDfuImageProperty_Value16_0:
    case TLDfuImageProperty_Value16_1:
    case TLDfuImageProperty_Value16_2:
    case TLDfuImageProperty_Value16_3:
      // The id gives the array index: Value16_3 is 7 and Value16_0 is 4, so index 3 is read.
      value = header.value16[propertyId - TLDfuImageProperty_Value16_0];
      return TLSTATUS_SUCCESS;
    case TLDfuImageProperty_Value32_0:
    case TLDfuImageProperty_Value32_1:
      value = header.value32[propertyId - TLDfuImageProperty_Value32_0];
      return TLSTATUS_SUCCESS;
    default:
      break;
  }
  // Of the ids let in above, only CrcSum gets here. The sum is taken from the image on request
  // rather than kept from the load, so an image that loaded without a CRC fails at this point.
  const std::span<const uint8_t> areas[] = {Payload()};
  const TLSTATUS status = TLExtractCrcSumFromImage(block, areas, value);
  if (status != TLSTATUS_SUCCESS) {
    trace(dfuApiTrace(), kTraceError, kFunction, "TLExtractCrcSumFromImage failed, st={:#x}", status);
    trace(dfuApiTrace(), kTraceError, kFunction, "GetCrcSum failed, st={:#x}", status);
  }
  return status;
}

TLSTATUS DfuImageTlBinary::GetImagePropertyUint64(uint32_t propertyId, uint64_t& value) const {
  constexpr const char* kFunction = "tldfu::DfuImageTlBinary::GetImagePropertyUint64";
  if (propertyId != TLDfuImageProperty_FlashBaseAddress && propertyId != TLDfuImageProperty_ImageBaseAddress) {
    return DfuImageBase::GetImagePropertyUint64(propertyId, value);
  }
  value = 0;
  if (!HasMetadata()) {
    trace(dfuApiTrace(), kTraceError, kFunction, "No valid image loaded");
    return TLSTATUS_NOT_POSSIBLE;
  }
  const bool flash = propertyId == TLDfuImageProperty_FlashBaseAddress;
  uint32_t address = 0;
  // The address is stored as a 32-bit item and widened to 64 bits on success. If the item is
  // missing or of another type, its status is passed on and value stays 0.
  const TLSTATUS status =
      TLGetImgMetadataItemUint32(MetadataBlock(), flash ? FLASH_BASE_ADDRESS : IMAGE_BASE_ADDRESS, address);
  if (status != TLSTATUS_SUCCESS) {
    trace(dfuApiTrace(), kTraceError, kFunction, "TLGetImgMetadataItemUint32({}) failed, st={:#x}",
          flash ? "FLASH_BASE_ADDRESS" : "IMAGE_BASE_ADDRESS", status);
    return status;
  }
  value = address;
  return TLSTATUS_SUCCESS;
}

TLSTATUS DfuImageTlBinary::GetImagePropertyString(uint32_t propertyId, std::u16string& value) const {
  constexpr const char* kFunction = "tldfu::DfuImageTlBinary::GetImagePropertyString";
  if (propertyId != TLDfuImageProperty_MetadataString1 && propertyId != TLDfuImageProperty_MetadataString2) {
    return DfuImageBase::GetImagePropertyString(propertyId, value);
  }
  value.clear();
  if (!HasMetadata()) {
    trace(dfuApiTrace(), kTraceError, kFunction, "No valid image loaded");
    return TLSTATUS_NOT_POSSIBLE;
  }
  std::string text;
  // The item ids in the block differ from the property ids of the interface, so they are mapped
  // here.
  const uint16_t itemId = propertyId == TLDfuImageProperty_MetadataString1 ? kItemString1 : kItemString2;
  const TLSTATUS status = TLGetImgMetadataItemCharString(MetadataBlock(), itemId, text);
  if (status != TLSTATUS_SUCCESS) {
    trace(dfuApiTrace(), kTraceError, kFunction, "TLGetImgMetadataItemCharString({}) failed, st={:#x}", itemId, status);
    return status;
  }
  // Each byte becomes one UTF-16 unit of the same value, so the byte 0xE9 turns into U+00E9. The
  // text is not taken as UTF-8.
  value = korsdk::widenLatin1(text);
  return TLSTATUS_SUCCESS;
}

}  // namespace tldfu
