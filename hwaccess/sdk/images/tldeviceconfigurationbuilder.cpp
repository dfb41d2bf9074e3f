/*
 * Assembles a configuration image in a fixed 4096-byte work area and hands out a finished copy.
 * The order of calls matters: InitDeviceConfig sizes the area and writes the header,
 * AddUsbSerialNumber puts the one item behind it, and CreateDeviceConfigWithCrc copies the used
 * part, completes the header and appends the CRC. The steps share the total at offset 0x18 of the
 * work area, which says how many bytes are in use. TLBuildSerialNumberDeviceConfig runs them in
 * this order on a builder of its own.
 */
#include "sdk/images/tldeviceconfigurationbuilder.h"

#include <algorithm>
#include <cstddef>
#include <new>
#include <string_view>

#include "sdk/base/crc32.h"
#include "sdk/base/littleendian.h"
#include "sdk/base/trace.h"
#include "sdk/images/tlimagemetadata.h"

namespace tldfu {

using korsdk::dfuApiTrace;
using korsdk::kTraceError;
using korsdk::trace;

namespace {

constexpr size_t kWorkSize = 4096;
// Bit 0 is kMetadataFlagVerifyCrc, so TLVerifyImageCrc checks a built image even when its own
// flags argument doesn't ask for it.
constexpr uint16_t kBuiltFlags = 0x0013;
constexpr uint8_t kSerialNumberTargetType = 3;
constexpr uint8_t kStringDescriptorType = 3;

}  // namespace

TLSTATUS TLDeviceConfigurationBuilder::InitDeviceConfig(uint8_t targetId) {
  try {
    // Wipes an earlier configuration too. The full size then marks the builder as initialised,
    // which the other two methods test.
    work_.assign(kWorkSize, 0);
  } catch (const std::bad_alloc&) {
    trace(dfuApiTrace(), kTraceError, "tldfu::TLDeviceConfigurationBuilder::InitDeviceConfig",
          "AllocateBuffer failed, st={:#x}", TLSTATUS_NO_MEMORY);
    return TLSTATUS_NO_MEMORY;
  }
  MetadataHeader header;
  header.headerSize = kMetadataHeaderSize;
  header.headerVersion = kMetadataHeaderVersion;
  header.magic = kMetadataMagic;
  header.totalMetadataSize = kMetadataHeaderSize;
  header.targetTypeId = kSerialNumberTargetType;
  header.targetId = targetId;
  header.value16[0] = 1;
  WriteMetadataHeader(header, work_);
  return TLSTATUS_SUCCESS;
}

TLSTATUS TLDeviceConfigurationBuilder::AddUsbSerialNumber(const char16_t* serialNumber) {
  constexpr const char* kFunction = "tldfu::TLDeviceConfigurationBuilder::AddUsbSerialNumber";
  if (serialNumber == nullptr) {
    trace(dfuApiTrace(), kTraceError, kFunction, "serialNumber is nullptr");
    return TLSTATUS_INVALID_PARAMETER;
  }
  if (work_.size() < kWorkSize) {
    return TLSTATUS_NOT_POSSIBLE;
  }
  const std::u16string_view characters(serialNumber);
  // Two bytes per UTF-16 unit plus the descriptor's two leading bytes: 126 units give 254 and
  // pass, 127 give 256 and are refused. The cap also keeps the block within 60 + 16 + 254 = 330
  // bytes, well inside the work area.
  const uint64_t length = 2 * static_cast<uint64_t>(characters.size()) + 2;
  if (length > kMaxStringDescriptorLength) {
    trace(dfuApiTrace(), kTraceError, kFunction, "required string descriptor length {} exceeds max. {}", length,
          kMaxStringDescriptorLength);
    return TLSTATUS_INVALID_LENGTH;
  }
  const std::span<uint8_t> work(work_);
  const size_t item = kMetadataHeaderSize;
  korsdk::writeLe16(work, item + 0, kItemHeaderSize);
  korsdk::writeLe16(work, item + 2, kItemVersion);
  korsdk::writeLe32(work, item + 4, kItemMagic);
  korsdk::writeLe32(work, item + 8, static_cast<uint32_t>(length + kItemHeaderSize));
  korsdk::writeLe16(work, item + 12, kItemUsbSerialNumber);
  korsdk::writeLe16(work, item + 14, kValueUsbStringDescriptor);
  const size_t descriptor = item + kItemHeaderSize;
  work[descriptor] = static_cast<uint8_t>(length);
  work[descriptor + 1] = kStringDescriptorType;
  for (size_t index = 0; index < characters.size(); ++index) {
    korsdk::writeLe16(work, descriptor + 2 + 2 * index, characters[index]);
  }
  // Computed afresh, not added to the old total, because a second call overwrites the item at the
  // same offset. Four characters give 60 + 16 + 10 = 86.
  korsdk::writeLe32(work, 0x18, static_cast<uint32_t>(kMetadataHeaderSize + kItemHeaderSize + length));
  return TLSTATUS_SUCCESS;
}

TLSTATUS TLDeviceConfigurationBuilder::CreateDeviceConfigWithCrc(std::vector<uint8_t>& output) const {
  constexpr const char* kFunction = "tldfu::TLDeviceConfigurationBuilder::CreateDeviceConfigWithCrc";
  output.clear();
  if (work_.size() < kWorkSize) {
    return TLSTATUS_NOT_POSSIBLE;
  }
  const size_t size = korsdk::readLe32(work_, 0x18);
  if (size < kMetadataHeaderSize || size > work_.size()) {
    trace(dfuApiTrace(), kTraceError, kFunction, "invalid image size {}", size);
    return TLSTATUS_INVALID_SIZE;
  }
  // Rounds up to a multiple of 4: 86 becomes 88, so there are 2 padding bytes, the CRC lies at
  // offset 88 and the image has 92 bytes. The zeros from assign serve as the padding.
  const size_t aligned = (size + 3) & ~size_t{3};
  try {
    output.assign(aligned + 4, 0);
  } catch (const std::bad_alloc&) {
    trace(dfuApiTrace(), kTraceError, kFunction, "AllocateBuffer failed, st={:#x}", TLSTATUS_NO_MEMORY);
    return TLSTATUS_NO_MEMORY;
  }
  std::copy(work_.begin(), work_.begin() + static_cast<std::ptrdiff_t>(size), output.begin());
  if (!IsMetadataHeader(output)) {
    trace(dfuApiTrace(), kTraceError, kFunction, "invalid metadata header in new image");
    output.clear();
    return TLSTATUS_FAILED;
  }
  const std::span<uint8_t> image(output);
  // The header fields must be final before the CRC is taken, since they lie inside the bytes it
  // covers. Only the copy is changed, work_ stays as it was.
  korsdk::writeLe16(image, 0x1C, static_cast<uint16_t>(korsdk::readLe16(image, 0x1C) | kBuiltFlags));
  korsdk::writeLe64(image, 0x30, size);
  korsdk::writeLe16(image, 0x38, static_cast<uint16_t>(aligned - size));
  korsdk::writeLe16(image, 0x3A, 4);
  korsdk::writeLe32(image, aligned, korsdk::standardCrc32(image.first(size)));
  return TLSTATUS_SUCCESS;
}

TLSTATUS TLBuildSerialNumberDeviceConfig(std::vector<uint8_t>& output, uint8_t targetId, const char16_t* serialNumber) {
  constexpr const char* kFunction = "tldfu::TLBuildSerialNumberDeviceConfig";
  output.clear();
  TLDeviceConfigurationBuilder builder;
  TLSTATUS status = builder.InitDeviceConfig(targetId);
  if (status != TLSTATUS_SUCCESS) {
    trace(dfuApiTrace(), kTraceError, kFunction, "InitDeviceConfig failed, st={:#x}", status);
    return status;
  }
  status = builder.AddUsbSerialNumber(serialNumber);
  if (status != TLSTATUS_SUCCESS) {
    trace(dfuApiTrace(), kTraceError, kFunction, "AddUsbSerialNumber failed, st={:#x}", status);
    return status;
  }
  status = builder.CreateDeviceConfigWithCrc(output);
  if (status != TLSTATUS_SUCCESS) {
    trace(dfuApiTrace(), kTraceError, kFunction, "CreateDeviceConfigWithCrc failed, st={:#x}", status);
  }
  return status;
}

}  // namespace tldfu
