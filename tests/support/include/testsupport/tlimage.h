// A TL firmware image for tests that only need a valid one for a target: the
// metadata block at the start, asking for its CRC, filler after it, and the
// standard CRC-32 of all bytes before it in the last four. The bytes are
// laid out field by field and the CRC computed bit by bit, apart from the
// code under test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace TestSupport {

// `size` is a multiple of 4 and at least 68.
inline std::vector<uint8_t> tlImage(size_t size, uint8_t targetTypeId, uint8_t targetId) {
  std::vector<uint8_t> image(size);
  for (size_t index = 0; index < size; ++index) image[index] = static_cast<uint8_t>(index * 7 + 3);
  const auto put = [&image](size_t offset, uint64_t value, size_t bytes) {
    for (size_t index = 0; index < bytes; ++index) image[offset + index] = static_cast<uint8_t>(value >> (8 * index));
  };
  const size_t covered = size - 4;
  put(0x00, 60, 2);  // headerSize
  put(0x02, 1, 2);   // headerVersion
  put(0x04, 0xE1BEADDE, 4);
  std::memcpy(image.data() + 0x08, "TL#IMG#METADATA#", 16);
  put(0x18, 60, 4);      // totalMetadataSize: the header alone
  put(0x1C, 0x0001, 2);  // flags: verify the CRC
  image[0x1E] = targetTypeId;
  image[0x1F] = targetId;
  std::memset(image.data() + 0x20, 0, 16);  // value32[0..1], value16[0..3]
  put(0x30, covered, 8);  // imageSize
  put(0x38, 0, 2);        // paddingSize
  put(0x3A, 4, 2);        // crcValueSize
  uint32_t crc = 0xFFFFFFFF;
  for (size_t index = 0; index < covered; ++index) {
    crc ^= image[index];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ ((crc & 1) ? 0xEDB88320u : 0u);
  }
  put(covered, ~crc, 4);
  return image;
}

}  // namespace TestSupport
