// The metadata of TL images: a 60-byte header tagged "TL#IMG#METADATA#"
// followed by typed items, somewhere at a 4-aligned offset of the image.
// Every read checks its bounds against the block it is given and is never
// read past it; the walk through the items ends at the block's end or at
// the first damaged item, and what lies beyond reads as not found.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "sdk/base/tlstatus.h"

namespace tldfu {

inline constexpr size_t kMetadataHeaderSize = 60;
inline constexpr uint16_t kMetadataHeaderVersion = 1;
inline constexpr uint32_t kMetadataMagic = 0xE1BEADDE;
inline constexpr char kMetadataTag[16] = {'T', 'L', '#', 'I', 'M', 'G', '#', 'M',
                                          'E', 'T', 'A', 'D', 'A', 'T', 'A', '#'};
// Header flag bit 0: the image's CRC must be verified at load.
inline constexpr uint16_t kMetadataFlagVerifyCrc = 0x0001;
// The smallest area a CRC may cover.
inline constexpr uint64_t kMinimumCoveredSize = 64;

inline constexpr size_t kItemHeaderSize = 16;
inline constexpr uint16_t kItemVersion = 1;
inline constexpr uint32_t kItemMagic = 0xE2BEADDE;

enum MetadataValueType : uint16_t {
  kValueCharString = 1,
  kValueType2 = 2,
  kValueUint32 = 3,
  kValueType4 = 4,
  kValueUsbStringDescriptor = 5,
};

enum MetadataItemId : uint16_t {
  kItemString1 = 1,
  kItemString2 = 2,
  FLASH_BASE_ADDRESS = 20,
  IMAGE_BASE_ADDRESS = 21,
  kItemUsbSerialNumber = 100,
};

struct MetadataHeader {
  uint16_t headerSize = 0;
  uint16_t headerVersion = 0;
  uint32_t magic = 0;
  uint32_t totalMetadataSize = 0;
  uint16_t flags = 0;
  uint8_t targetTypeId = 0;
  uint8_t targetId = 0;
  uint32_t value32[2] = {0, 0};
  uint16_t value16[4] = {0, 0, 0, 0};
  uint64_t imageSize = 0;
  uint16_t paddingSize = 0;
  uint16_t crcValueSize = 0;
};

// Decodes the 60 header bytes at the start of bytes (which must hold them).
MetadataHeader ReadMetadataHeader(std::span<const uint8_t> bytes);
// Encodes the header, with the tag, into the first 60 bytes.
void WriteMetadataHeader(const MetadataHeader& header, std::span<uint8_t> bytes);
// The checks that make the 60 bytes at the start a metadata header.
bool IsMetadataHeader(std::span<const uint8_t> bytes);

// The first metadata block at a 4-aligned offset, as a span of its
// totalMetadataSize bytes; empty when there is none or when the first one
// found does not fit in the bytes.
std::span<const uint8_t> TLFindImgMetadataBlock(std::span<const uint8_t> bytes);

struct MetadataItem {
  uint16_t itemId = 0;
  uint16_t valueType = 0;
  std::span<const uint8_t> value;
};

// The first item with the id; TLSTATUS_OBJECT_NOT_FOUND when there is none
// or when a damaged item ends the search before it.
TLSTATUS TLFindNextImgMetadataItem(std::span<const uint8_t> block, uint16_t itemId, MetadataItem& item);

// A string item (type 1), read up to its NUL and never beyond its value.
TLSTATUS TLGetImgMetadataItemCharString(std::span<const uint8_t> block, uint16_t itemId, std::string& value);
// An unsigned 32-bit item (type 3).
TLSTATUS TLGetImgMetadataItemUint32(std::span<const uint8_t> block, uint16_t itemId, uint32_t& value);

}  // namespace tldfu
