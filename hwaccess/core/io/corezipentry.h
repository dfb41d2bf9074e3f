// One file listed in a zip archive's central directory.
#pragma once

#include <cstdint>
#include <string>

struct CoreZipEntry {
  static constexpr size_t kMaxName = 255;

  std::string name;  // at most kMaxName bytes, backslashes turned into slashes
  uint32_t localHeaderOffset = 0;
  uint32_t compressedSize = 0;
  uint32_t uncompressedSize = 0;
  uint32_t crc32 = 0;
  uint16_t method = 0;  // 0 stored, 8 deflated; others are listed but not opened
  uint16_t flags = 0;   // bit 0: encrypted
};
