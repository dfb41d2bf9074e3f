/*
 * Encodes and decodes the metadata header, finds a block in raw image bytes and looks up items in
 * it. The span from TLFindImgMetadataBlock is what the item getters take as their block. They go
 * through findTypedItem and TLFindNextImgMetadataItem, where an ItemWalker checks each item before
 * handing it out. Nothing is kept between calls, and the spans returned point into the caller's
 * bytes, which must outlive them.
 */
#include "sdk/images/tlimagemetadata.h"

#include <cstring>

#include "sdk/base/littleendian.h"
#include "sdk/base/trace.h"

namespace tldfu {

using korsdk::readLe16;
using korsdk::readLe32;
using korsdk::readLe64;
using korsdk::writeLe16;
using korsdk::writeLe32;
using korsdk::writeLe64;

namespace {

constexpr const char* kFindBlock = "tldfu::TLFindImgMetadataBlock";
constexpr const char* kVerifyItem = "tldfu::TLVerifyImgMetadataItem";

// An unknown type gives 0, so the walk can step over items of types it doesn't know.
uint32_t minimumValueSize(uint16_t valueType) {
  switch (valueType) {
    case kValueCharString:
      return 1;
    case kValueType2:
    case kValueUsbStringDescriptor:
      return 2;
    case kValueUint32:
    case kValueType4:
      return 4;
    default:
      return 0;
  }
}

// Steps through the items of a block. The walk ends where no whole item
// header is left (a block may end in a few bytes of padding); next() yields
// one item at a time and stops with the status of the first item that is
// damaged or does not fit.
class ItemWalker {
 public:
  explicit ItemWalker(std::span<const uint8_t> block) : block_(block), offset_(kMetadataHeaderSize) {}

  // The first test keeps the subtraction from wrapping when the block is shorter than a header.
  bool atEnd() const { return offset_ >= block_.size() || block_.size() - offset_ < kItemHeaderSize; }

  // Only when not atEnd().
  TLSTATUS next(MetadataItem& item) {
    using namespace korsdk;
    const size_t left = block_.size() - offset_;
    const std::span<const uint8_t> header = block_.subspan(offset_, kItemHeaderSize);
    const uint32_t magic = readLe32(header, 4);
    if (magic != kItemMagic) {
      trace(dfuApiTrace(), kTraceError, kVerifyItem, "dataItem is invalid");
      return fail(TLSTATUS_MAGIC_MISMATCH);
    }
    if (readLe16(header, 0) < kItemHeaderSize) {
      return fail(TLSTATUS_INVALID_SIZE);
    }
    if (readLe16(header, 2) < kItemVersion) {
      return fail(TLSTATUS_VERSION_MISMATCH);
    }
    const uint32_t totalItemSize = readLe32(header, 8);
    const uint16_t valueType = readLe16(header, 14);
    // Must come before the value is cut out: it keeps the subtraction below from wrapping, makes
    // offset_ advance by at least 16, and guarantees a kValueUint32 item its 4 bytes (total at
    // least 20).
    if (totalItemSize < kItemHeaderSize + minimumValueSize(valueType)) {
      return fail(TLSTATUS_INVALID_LENGTH);
    }
    if (totalItemSize > left) {
      trace(dfuApiTrace(), kTraceError, kVerifyItem, "invalid {} {}", "totalItemSize", totalItemSize);
      return TLSTATUS_INVALID_LENGTH;
    }
    item.itemId = readLe16(header, 12);
    item.valueType = valueType;
    item.value = block_.subspan(offset_ + kItemHeaderSize, totalItemSize - kItemHeaderSize);
    // In a block of 86 bytes with one item of 26 at offset 60, value gets 10 bytes and the offset
    // becomes 86, where atEnd() holds. A failed step returns earlier and leaves the offset
    // unmoved.
    offset_ += totalItemSize;
    return TLSTATUS_SUCCESS;
  }

 private:
  static TLSTATUS fail(TLSTATUS status) {
    korsdk::trace(korsdk::dfuApiTrace(), korsdk::kTraceError, kVerifyItem, "{} failed, {:#X}", "TLVerifyImgMetadataItem",
                  status);
    return status;
  }

  std::span<const uint8_t> block_;
  size_t offset_;
};

// The first item with the id decides. If its type is wrong, the search doesn't go on to a later
// item with the same id.
TLSTATUS findTypedItem(std::span<const uint8_t> block, uint16_t itemId, uint16_t valueType, MetadataItem& item) {
  const TLSTATUS status = TLFindNextImgMetadataItem(block, itemId, item);
  if (status != TLSTATUS_SUCCESS) {
    return status;
  }
  if (item.valueType != valueType) {
    korsdk::trace(korsdk::dfuApiTrace(), korsdk::kTraceError, "tldfu::TLCheckMetadataItemType",
                  "TLCheckMetadataItemType({}) failed", itemId);
    return TLSTATUS_INVALID_TYPE;
  }
  return TLSTATUS_SUCCESS;
}

}  // namespace

// Tests neither magic nor tag, and the tag isn't carried in the result; IsMetadataHeader does
// those checks.
MetadataHeader ReadMetadataHeader(std::span<const uint8_t> bytes) {
  MetadataHeader header;
  header.headerSize = readLe16(bytes, 0x00);
  header.headerVersion = readLe16(bytes, 0x02);
  header.magic = readLe32(bytes, 0x04);
  header.totalMetadataSize = readLe32(bytes, 0x18);
  header.flags = readLe16(bytes, 0x1C);
  header.targetTypeId = bytes[0x1E];
  header.targetId = bytes[0x1F];
  header.value32[0] = readLe32(bytes, 0x20);
  header.value32[1] = readLe32(bytes, 0x24);
  for (size_t index = 0; index < 4; ++index) {
    header.value16[index] = readLe16(bytes, 0x28 + 2 * index);
  }
  header.imageSize = readLe64(bytes, 0x30);
  header.paddingSize = readLe16(bytes, 0x38);
  header.crcValueSize = readLe16(bytes, 0x3A);
  return header;
}

// The tag comes from the constant because MetadataHeader has no field for it. The last field ends
// at 0x3A + 2 = 60, so bytes must hold at least 60.
void WriteMetadataHeader(const MetadataHeader& header, std::span<uint8_t> bytes) {
  writeLe16(bytes, 0x00, header.headerSize);
  writeLe16(bytes, 0x02, header.headerVersion);
  writeLe32(bytes, 0x04, header.magic);
  std::memcpy(bytes.data() + 0x08, kMetadataTag, sizeof(kMetadataTag));
  writeLe32(bytes, 0x18, header.totalMetadataSize);
  writeLe16(bytes, 0x1C, header.flags);
  bytes[0x1E] = header.targetTypeId;
  bytes[0x1F] = header.targetId;
  writeLe32(bytes, 0x20, header.value32[0]);
  writeLe32(bytes, 0x24, header.value32[1]);
  for (size_t index = 0; index < 4; ++index) {
    writeLe16(bytes, 0x28 + 2 * index, header.value16[index]);
  }
  writeLe64(bytes, 0x30, header.imageSize);
  writeLe16(bytes, 0x38, header.paddingSize);
  writeLe16(bytes, 0x3A, header.crcValueSize);
}

// The size test stands first because the reads after it need all 60 bytes. Sizes and version are
// lower bounds, so newer versions pass.
bool IsMetadataHeader(std::span<const uint8_t> bytes) {
  return bytes.size() >= kMetadataHeaderSize && readLe32(bytes, 0x04) == kMetadataMagic &&
         std::memcmp(bytes.data() + 0x08, kMetadataTag, sizeof(kMetadataTag)) == 0 &&
         readLe16(bytes, 0x00) >= kMetadataHeaderSize && readLe16(bytes, 0x02) >= kMetadataHeaderVersion &&
         readLe32(bytes, 0x18) >= kMetadataHeaderSize;
}

std::span<const uint8_t> TLFindImgMetadataBlock(std::span<const uint8_t> bytes) {
  using namespace korsdk;
  if (reinterpret_cast<uintptr_t>(bytes.data()) % 4 != 0) {
    trace(dfuApiTrace(), kTraceError, kFindBlock, "invalid {} {}", "Ptr", static_cast<const void*>(bytes.data()));
    return {};
  }
  if (bytes.size() < kMetadataHeaderSize) {
    trace(dfuApiTrace(), kTraceError, kFindBlock, "invalid {} {}", "ByteCount", bytes.size());
    return {};
  }
  // The size check above keeps the bound from wrapping. For 100 bytes the offsets run from 0 to
  // 40, the last that leaves room for a header.
  for (size_t offset = 0; offset <= bytes.size() - kMetadataHeaderSize; offset += 4) {
    // The magic first: it rules out almost every offset in one compare.
    if (readLe32(bytes, offset + 0x04) != kMetadataMagic) {
      continue;
    }
    const std::span<const uint8_t> candidate = bytes.subspan(offset);
    // The magic can also turn up in other data, so a failed full check only moves the scan on.
    if (!IsMetadataHeader(candidate)) {
      continue;
    }
    const uint32_t total = readLe32(candidate, 0x18);
    if (total > candidate.size()) {
      trace(dfuApiTrace(), kTraceError, kFindBlock, "data crosses boundary");
      return {};
    }
    return candidate.first(total);
  }
  return {};
}

// Starts at the first item on each call, so of several items with one id only the first can be
// reached. On failure item isn't changed.
TLSTATUS TLFindNextImgMetadataItem(std::span<const uint8_t> block, uint16_t itemId, MetadataItem& item) {
  if (block.size() < kMetadataHeaderSize) {
    return TLSTATUS_OBJECT_NOT_FOUND;
  }
  ItemWalker walker(block);
  while (!walker.atEnd()) {
    MetadataItem candidate;
    if (walker.next(candidate) != TLSTATUS_SUCCESS) {
      return TLSTATUS_OBJECT_NOT_FOUND;
    }
    if (candidate.itemId == itemId) {
      item = candidate;
      return TLSTATUS_SUCCESS;
    }
  }
  return TLSTATUS_OBJECT_NOT_FOUND;
}

TLSTATUS TLGetImgMetadataItemCharString(std::span<const uint8_t> block, uint16_t itemId, std::string& value) {
  value.clear();
  MetadataItem item;
  const TLSTATUS status = findTypedItem(block, itemId, kValueCharString, item);
  if (status != TLSTATUS_SUCCESS) {
    return status;
  }
  size_t length = 0;
  // Without a NUL the whole value is taken. The bytes 'A', 'B', 0, 'C' give AB.
  while (length < item.value.size() && item.value[length] != 0) {
    ++length;
  }
  value.assign(reinterpret_cast<const char*>(item.value.data()), length);
  return TLSTATUS_SUCCESS;
}

TLSTATUS TLGetImgMetadataItemUint32(std::span<const uint8_t> block, uint16_t itemId, uint32_t& value) {
  // After a failure the value reads 0, and only the status tells that from a stored 0.
  value = 0;
  MetadataItem item;
  const TLSTATUS status = findTypedItem(block, itemId, kValueUint32, item);
  if (status != TLSTATUS_SUCCESS) {
    return status;
  }
  value = readLe32(item.value, 0);
  return TLSTATUS_SUCCESS;
}

}  // namespace tldfu
