// MurmurHash3 x86_32 (Austin Appleby, public domain), read byte-wise so that
// unaligned input and any host byte order give the reference values.
#include "qel/hash.h"

namespace {

constexpr uint32_t kC1 = 0xcc9e2d51;
constexpr uint32_t kC2 = 0x1b873593;

constexpr uint32_t rotateLeft(uint32_t value, int bits) { return (value << bits) | (value >> (32 - bits)); }

uint32_t readLittleEndian32(const uint8_t* bytes) {
  return uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16) | (uint32_t(bytes[3]) << 24);
}

uint32_t scramble(uint32_t k) {
  k *= kC1;
  k = rotateLeft(k, 15);
  return k * kC2;
}

uint32_t finalMix(uint32_t h) {
  h ^= h >> 16;
  h *= 0x85ebca6b;
  h ^= h >> 13;
  h *= 0xc2b2ae35;
  h ^= h >> 16;
  return h;
}

}  // namespace

QEL_EXPORT uint32_t QELHash(const void* data, size_t size, uint32_t seed) {
  if (data == nullptr) {
    size = 0;
  }
  const auto* bytes = static_cast<const uint8_t*>(data);
  uint32_t h = seed;

  const size_t blocks = size / 4;
  for (size_t i = 0; i < blocks; ++i) {
    h ^= scramble(readLittleEndian32(bytes + i * 4));
    h = rotateLeft(h, 13);
    h = h * 5 + 0xe6546b64;
  }

  const uint8_t* tail = bytes + blocks * 4;
  uint32_t k = 0;
  switch (size & 3) {
    case 3:
      k ^= uint32_t(tail[2]) << 16;
      [[fallthrough]];
    case 2:
      k ^= uint32_t(tail[1]) << 8;
      [[fallthrough]];
    case 1:
      k ^= tail[0];
      h ^= scramble(k);
      break;
    default:
      break;
  }

  // The reference folds the length in as a 32-bit value.
  h ^= static_cast<uint32_t>(size);
  return finalMix(h);
}
