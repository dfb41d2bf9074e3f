// Little-endian fields of byte records, read and written without regard to
// the alignment of the bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace korsdk {

// The caller must ensure that offset + 2 does not pass the end of bytes, as nothing here tests it.
// Bytes 34 12 read as 0x1234.
inline uint16_t readLe16(std::span<const uint8_t> bytes, size_t offset) {
  return static_cast<uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

inline uint32_t readLe32(std::span<const uint8_t> bytes, size_t offset) {
  // Widened before the shift: a byte promotes to signed int, and 0x80 or more shifted by 24 would
  // reach its sign bit.
  return static_cast<uint32_t>(bytes[offset]) | (static_cast<uint32_t>(bytes[offset + 1]) << 8) |
         (static_cast<uint32_t>(bytes[offset + 2]) << 16) | (static_cast<uint32_t>(bytes[offset + 3]) << 24);
}

inline uint64_t readLe64(std::span<const uint8_t> bytes, size_t offset) {
  // The upper half needs 64 bits before the shift, since shifting a 32-bit value by 32 is
  // undefined.
  return static_cast<uint64_t>(readLe32(bytes, offset)) | (static_cast<uint64_t>(readLe32(bytes, offset + 4)) << 32);
}

inline void writeLe16(std::span<uint8_t> bytes, size_t offset, uint16_t value) {
  bytes[offset] = static_cast<uint8_t>(value);
  bytes[offset + 1] = static_cast<uint8_t>(value >> 8);
}

inline void writeLe32(std::span<uint8_t> bytes, size_t offset, uint32_t value) {
  for (size_t index = 0; index < 4; ++index) {
    // The cast keeps the low byte of the shifted value, so 0x12345678 is stored as 78 56 34 12.
    bytes[offset + index] = static_cast<uint8_t>(value >> (8 * index));
  }
}

inline void writeLe64(std::span<uint8_t> bytes, size_t offset, uint64_t value) {
  writeLe32(bytes, offset, static_cast<uint32_t>(value));
  writeLe32(bytes, offset + 4, static_cast<uint32_t>(value >> 32));
}

}  // namespace korsdk
