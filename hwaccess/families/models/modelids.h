// The product ids of the maker's models this plug-in knows, and what the
// amplifiers' bootloaders differ in. Every other file names them from here.
#pragma once

#include <array>
#include <cstdint>

#include "families/models/devicemodelrecord.h"

namespace models {

constexpr uint16_t kVendorId = 0x1ED8;

constexpr uint16_t kHalbrinLtx = 0x0048;
constexpr uint16_t kHalbrinMicroPlus = 0x004C;
constexpr uint16_t kBrisavelII = 0x004D;
constexpr uint16_t kPellorIO = 0x0049;

// The amplifiers whose bootloader speaks the message protocol over HID.
constexpr std::array<uint16_t, 3> kMessageAmplifiers{kHalbrinLtx, kHalbrinMicroPlus, kBrisavelII};

constexpr uint64_t typeIdOf(uint16_t productId) { return DeviceModelRecord::typeIdOf(kVendorId, productId); }

constexpr bool isMessageAmplifier(uint64_t typeId) {
  for (uint16_t productId : kMessageAmplifiers)
    if (typeId == typeIdOf(productId)) return true;
  return false;
}

// Where an amplifier's bootloader takes the image CRC: the LTX, the first of
// them, in UpdateEnd; the later ones in an extra last data packet.
constexpr bool takesCrcInLastPacket(uint64_t typeId) {
  return isMessageAmplifier(typeId) && typeId != typeIdOf(kHalbrinLtx);
}

}  // namespace models
