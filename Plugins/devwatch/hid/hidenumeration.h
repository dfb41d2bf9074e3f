// Enumeration of HID devices through hidapi.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "devwatch/hid/hiddevicerecord.h"

namespace DevWatch {

// The devices of the vendor and product id in hidapi's order. nullopt when
// hidapi failed: hidapi answers null both for "none found" and for a
// failure, and only its error text tells them apart.
std::optional<std::vector<HidDeviceRecord>> enumerateHidDevices(uint16_t vendorId, uint16_t productId);

}  // namespace DevWatch
