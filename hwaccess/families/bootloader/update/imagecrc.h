// The CRC the bootloader checks an image with, and the trailing packet that
// carries it on models that take it with the data.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "families/bootloader/bootloaderwire.h"

namespace bootloader {

constexpr uint32_t kCrcStart = 0xFFFFFFFF;

// CRC-32/MPEG-2 over bytes in their order, continuing from crc.
uint32_t crc32Mpeg2(const uint8_t* data, size_t size, uint32_t crc = kCrcStart);
// The same CRC over the data read as little-endian 32-bit words (bytes 3, 2,
// 1, 0 of every group of four), as the bootloader reads its flash. size is a
// multiple of 4: images are padded to whole packets before this runs.
uint32_t imageCrc(const uint8_t* data, size_t size, uint32_t crc = kCrcStart);

// The CRC as UpdateEnd carries it: big-endian.
std::array<uint8_t, 4> crcBigEndian(uint32_t crc);

// The extra last packet: zero bytes up to its last four, then the CRC continued over those
// zeros, little-endian.
std::array<uint8_t, wire::kUpdatePacketSize> crcTrailerPacket(uint32_t crcOfImage);

}  // namespace bootloader
