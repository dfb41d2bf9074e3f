// Bytes that stand in for a firmware image or a payload: a pseudo-random
// pattern (a linear congruential generator run from the seed), the same on
// every run, and unlike at neighbouring offsets, so a block written to the
// wrong place or twice shows in a comparison.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace TestSupport {

inline std::vector<uint8_t> patternBytes(size_t size, uint32_t seed) {
  std::vector<uint8_t> bytes(size);
  uint32_t value = seed;
  for (uint8_t& byte : bytes) {
    value = value * 1664525u + 1013904223u;
    byte = static_cast<uint8_t>(value >> 24);
  }
  return bytes;
}

}  // namespace TestSupport
