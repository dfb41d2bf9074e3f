// The USB DFU 1.1 file suffix: the last 16 bytes of a firmware file, checked
// and then kept out of the bytes that are downloaded.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "sdk/base/tlstatus.h"

namespace tldfu {

struct DfuFileSuffix {
  static constexpr size_t kSize = 16;

  uint16_t bcdDevice = 0;
  uint16_t idProduct = 0;
  uint16_t idVendor = 0;
  uint16_t bcdDFU = 0;
  // Bytes the suffix takes off the end of the file: 16 or more.
  uint8_t bLength = 0;
  uint32_t dwCRC = 0;
};

// Looks at the end of the bytes. No suffix, or one whose bLength is out of
// rule, is success with suffix left empty; a suffix whose CRC does not match
// is TLSTATUS_CHECKSUM_ERROR (the trace names the suffix).
TLSTATUS LookForDfuFileSuffix(std::span<const uint8_t> bytes, std::optional<DfuFileSuffix>& suffix);

}  // namespace tldfu
