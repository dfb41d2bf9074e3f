// The container id of a physical device as the driver API and the enumerated
// records both name it: brace-enclosed GUID text, letter case free.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace korsdk {

// The 16 bytes of a GUID as stored (first three fields little-endian) in
// brace text, upper-case hexadecimal; empty for the all-zero GUID, which
// names no device.
std::string containerIdText(std::span<const uint8_t, 16> guid);

// True when both texts name the same device: equal length and equal bytes
// with a-z taken as A-Z. An empty text matches nothing, so a record without
// a container id is never bound to a device that reports none either.
bool containerIdTextsMatch(std::string_view driverText, std::string_view recordText);

}  // namespace korsdk
