// Audio modes of the devices that switch them by vendor request: the mode a
// device is in shows in the product id it reports, per model; a switch is
// one request that names the new mode by index.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>

#include "sdk/base/tlstatus.h"
#include "sdk/devices/usbaudiodevice.h"

namespace korsdk {

// The model id of a vendor:product pair of the model table (k = 1).
constexpr uint64_t usbAudioModelId(uint16_t vendorId, uint16_t productId) {
  return (uint64_t{1} << 32) + (uint64_t{vendorId} << 16) + productId;
}

struct ProductIdMode {
  uint16_t productId;
  uint8_t mode;
};

struct AudioModeRow {
  uint64_t modelId;
  ProductIdMode modes[4];
  uint32_t modeCount;
};

inline constexpr uint8_t kAudioModeRequest = 0x42;
inline constexpr uint32_t kVendorRequestTimeoutMs = 5000;

// The mode the device reports, by its family's table; 0 (traced under
// `function`) when the properties cannot be read, the family is not the
// class's own, or the model or the product id is not in the table.
uint8_t currentAudioMode(UsbAudioDevice& device, int32_t ownFamilyId, std::span<const AudioModeRow> table,
                         const char* function);

// Sends the mode-switch request with the given index; does not wait for the
// device to show the new mode.
TLSTATUS sendAudioModeRequest(UsbAudioDevice& device, uint16_t requestIndex, const char* function);

}  // namespace korsdk
