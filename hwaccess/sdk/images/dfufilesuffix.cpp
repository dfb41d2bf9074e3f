/*
 * Recognises a suffix by its signature, decodes its little-endian fields and checks its length
 * before its CRC. A suffix is handed out when all of these hold, and a CRC mismatch is the one
 * case reported as an error.
 */
#include "sdk/images/dfufilesuffix.h"

#include "sdk/base/crc32.h"
#include "sdk/base/littleendian.h"
#include "sdk/base/trace.h"

namespace tldfu {

namespace {

constexpr const char* kFunction = "tldfu::DfuImageBase::LookForDfuFileSuffix";

}  // namespace

TLSTATUS LookForDfuFileSuffix(std::span<const uint8_t> bytes, std::optional<DfuFileSuffix>& suffix) {
  using namespace korsdk;
  // Cleared first, so an earlier value does not survive the early returns.
  suffix.reset();
  if (bytes.size() < DfuFileSuffix::kSize) {
    return TLSTATUS_SUCCESS;
  }
  const std::span<const uint8_t> field = bytes.last(DfuFileSuffix::kSize);
  if (field[8] != 'U' || field[9] != 'F' || field[10] != 'D') {
    trace(dfuApiTrace(), kTraceStateChange, kFunction, "no DFU file suffix available");
    return TLSTATUS_SUCCESS;
  }
  DfuFileSuffix found;
  found.bcdDevice = readLe16(field, 0);
  found.idProduct = readLe16(field, 2);
  found.idVendor = readLe16(field, 4);
  found.bcdDFU = readLe16(field, 6);
  found.bLength = field[11];
  found.dwCRC = readLe32(field, 12);
  if (found.bLength < DfuFileSuffix::kSize) {
    trace(dfuApiTrace(), kTraceInfo, kFunction, "invalid bLength={} bytes, min. {} bytes, ignore DFU file suffix",
          found.bLength, DfuFileSuffix::kSize);
    return TLSTATUS_SUCCESS;
  }
  // A length above 16 is accepted as long as the file holds that many bytes.
  if (found.bLength > bytes.size()) {
    trace(dfuApiTrace(), kTraceInfo, kFunction, "bLength={} exceeds image data length {} bytes, ignore DFU file suffix",
          found.bLength, bytes.size());
    return TLSTATUS_SUCCESS;
  }
  // The CRC covers all but its own 4 bytes: in a 116-byte file, the first 112, which include the
  // other suffix fields.
  const uint32_t crc = dfuSuffixCrc(bytes.first(bytes.size() - 4));
  if (crc != found.dwCRC) {
    trace(dfuApiTrace(), kTraceError, kFunction, "DFU file suffix damaged: crcSUM={:#x} != dwCRC={:#x}", ~crc,
          ~found.dwCRC);
    return TLSTATUS_CHECKSUM_ERROR;
  }
  suffix = found;
  return TLSTATUS_SUCCESS;
}

}  // namespace tldfu
