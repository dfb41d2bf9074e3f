// Builds the small TL image that carries a device's USB serial number (the
// serial-number device configuration): a metadata block with one item, the
// serial number as a USB string descriptor, and a CRC over the block.
#pragma once

#include <cstdint>
#include <vector>

#include "sdk/base/tlstatus.h"

namespace tldfu {

class TLDeviceConfigurationBuilder {
 public:
  // The longest string descriptor a USB device reports (bLength is a byte,
  // and the descriptor an even number of bytes).
  static constexpr uint32_t kMaxStringDescriptorLength = 254;

  // A cleared work area with the 60-byte header for the target.
  TLSTATUS InitDeviceConfig(uint8_t targetId);
  // The serial number (NUL-terminated UTF-16) as item 100.
  TLSTATUS AddUsbSerialNumber(const char16_t* serialNumber);
  // The finished image: the block, padding to 4 bytes and the CRC-32. On
  // failure output is empty.
  TLSTATUS CreateDeviceConfigWithCrc(std::vector<uint8_t>& output) const;

 private:
  std::vector<uint8_t> work_;
};

// The three steps in one; on failure output is empty.
TLSTATUS TLBuildSerialNumberDeviceConfig(std::vector<uint8_t>& output, uint8_t targetId, const char16_t* serialNumber);

}  // namespace tldfu
