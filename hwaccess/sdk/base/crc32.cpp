#include "sdk/base/crc32.h"

#include <zlib.h>

namespace korsdk {

uint32_t standardCrc32(std::span<const uint8_t> bytes, uint32_t previous) {
  // zlib answers 0 for a null buffer, whatever came before.
  if (bytes.empty()) {
    return previous;
  }
  return static_cast<uint32_t>(crc32_z(previous, bytes.data(), bytes.size()));
}

uint32_t dfuSuffixCrc(std::span<const uint8_t> bytes) {
  return ~standardCrc32(bytes);
}

}  // namespace korsdk
