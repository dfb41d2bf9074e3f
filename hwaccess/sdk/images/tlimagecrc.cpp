/*
 * Finds and checks the CRC-32 of an image that may be split over several areas, treating them as
 * one run of bytes. TLVerifyImageCrc decides from the flags whether a check is wanted, gets the
 * stored value through TLExtractCrcSumFromImage and then sums the covered bytes itself. Both take
 * the sizes from the metadata header in block, while the bytes come from areas.
 */
#include "sdk/images/tlimagecrc.h"

#include <algorithm>
#include <limits>

#include "sdk/base/crc32.h"
#include "sdk/base/littleendian.h"
#include "sdk/base/trace.h"
#include "sdk/images/tlimagemetadata.h"

namespace tldfu {

namespace {

constexpr const char* kExtract = "tldfu::TLExtractCrcSumFromImage";
constexpr const char* kVerify = "tldfu::TLVerifyImageCrc";

bool isAligned(uint64_t value) {
  return value % 4 == 0;
}

}  // namespace

TLSTATUS TLExtractCrcSumFromImage(std::span<const uint8_t> block, ImageAreas areas, uint32_t& crc) {
  using namespace korsdk;
  crc = 0;
  if (block.size() < kMetadataHeaderSize) {
    return TLSTATUS_INVALID_PARAMETER;
  }
  const MetadataHeader header = ReadMetadataHeader(block);
  if (header.crcValueSize == 0) {
    trace(dfuApiTrace(), kTraceError, kExtract, "image has no CRC");
    return TLSTATUS_CHECKSUM_MISSING;
  }
  if (header.crcValueSize != 4) {
    trace(dfuApiTrace(), kTraceError, kExtract, "invalid {} {}", "crcValueSize", header.crcValueSize);
    return TLSTATUS_INVALID_DATA;
  }
  if (header.imageSize < kMinimumCoveredSize) {
    trace(dfuApiTrace(), kTraceError, kExtract, "invalid {} {}", "imageSize", header.imageSize);
    return TLSTATUS_INVALID_SIZE;
  }
  // Only the remainder is added, so a huge imageSize can't wrap here. With imageSize 86 the
  // remainder is 2: a padding of 2 passes, 3 fails.
  if (!isAligned(header.imageSize % 4 + header.paddingSize)) {
    trace(dfuApiTrace(), kTraceError, kExtract, "invalid {} {}", "paddingSize", header.paddingSize);
    return TLSTATUS_INVALID_LENGTH;
  }
  if (header.imageSize > std::numeric_limits<uint64_t>::max() - header.paddingSize) {
    trace(dfuApiTrace(), kTraceError, kExtract, "oversized image");
    return TLSTATUS_FAILED;
  }
  // Counts from the start of the current area. For offset 88 and areas of 64 and 32 bytes it
  // becomes 24 in the second area, where the word is read.
  uint64_t offset = header.imageSize + header.paddingSize;
  for (const std::span<const uint8_t> area : areas) {
    if (!isAligned(reinterpret_cast<uintptr_t>(area.data()))) {
      trace(dfuApiTrace(), kTraceError, kExtract, "invalid {} {}", "startAddress", static_cast<const void*>(area.data()));
      return TLSTATUS_INVALID_ADDRESS;
    }
    if (area.size() < 4 || !isAligned(area.size())) {
      trace(dfuApiTrace(), kTraceError, kExtract, "invalid {} {}: the CRC is read only from whole 4-byte words",
            "areaSize", area.size());
      return TLSTATUS_INVALID_SIZE;
    }
    // Offset and area size are both multiples of 4 here, so a whole word follows and the CRC can't
    // straddle two areas.
    if (offset < area.size()) {
      crc = readLe32(area, static_cast<size_t>(offset));
      return TLSTATUS_SUCCESS;
    }
    offset -= area.size();
  }
  trace(dfuApiTrace(), kTraceError, kExtract, "oversized image");
  return TLSTATUS_FAILED;
}

TLSTATUS TLVerifyImageCrc(std::span<const uint8_t> block, ImageAreas areas, uint32_t flags) {
  using namespace korsdk;
  if (block.size() < kMetadataHeaderSize) {
    return TLSTATUS_INVALID_PARAMETER;
  }
  const MetadataHeader header = ReadMetadataHeader(block);
  // Either source is enough to ask. Without one the result is success even for an image that has
  // no CRC.
  if ((flags & 1) == 0 && (header.flags & kMetadataFlagVerifyCrc) == 0) {
    return TLSTATUS_SUCCESS;
  }
  uint32_t stored = 0;
  const TLSTATUS status = TLExtractCrcSumFromImage(block, areas, stored);
  if (status != TLSTATUS_SUCCESS) {
    return status;
  }
  uint32_t computed = 0;
  uint64_t left = header.imageSize;
  for (const std::span<const uint8_t> area : areas) {
    if (left == 0) {
      break;
    }
    const size_t take = static_cast<size_t>(std::min<uint64_t>(left, area.size()));
    // Passing the previous result carries the CRC on across areas. For 86 bytes in areas of 64 and
    // 32 it takes 64, then 22, leaving out the padding and the stored CRC.
    computed = standardCrc32(area.first(take), computed);
    left -= take;
  }
  if (left != 0) {
    trace(dfuApiTrace(), kTraceError, kVerify, "oversized image");
    return TLSTATUS_FAILED;
  }
  if (computed != stored) {
    trace(dfuApiTrace(), kTraceError, kVerify, "crcSUM={:#x} != crcIMG={:#x}", computed, stored);
    return TLSTATUS_CHECKSUM_ERROR;
  }
  return TLSTATUS_SUCCESS;
}

}  // namespace tldfu
