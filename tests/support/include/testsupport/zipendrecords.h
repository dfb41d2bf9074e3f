// The end of a zip archive's central directory, written by hand so that a
// test or a benchmark can declare whatever entry count, directory size and
// place it likes: the numbers a hostile archive lies with.
#pragma once

#include <cstdint>
#include <vector>

namespace TestSupport {

// `value`'s low `size` bytes, least significant first (zip's byte order).
inline void putLittleEndian(std::vector<uint8_t>& out, uint64_t value, int size) {
  for (int index = 0; index < size; ++index) {
    out.push_back(static_cast<uint8_t>(value >> (8 * index)));
  }
}

// The end record declaring `entries` in a directory of `directorySize` bytes
// at `directoryAt`. With zip64 the record says 0xFFFF and 0xFFFFFFFF, and its
// zip64 form (behind a locator, written first) holds the numbers.
inline void appendZipEndRecords(std::vector<uint8_t>& bytes, uint64_t entries, uint64_t directorySize,
                                uint64_t directoryAt, bool zip64) {
  if (zip64) {
    const uint64_t recordAt = bytes.size();
    putLittleEndian(bytes, 0x06064B50, 4);
    putLittleEndian(bytes, 44, 8);
    putLittleEndian(bytes, 45, 2);
    putLittleEndian(bytes, 45, 2);
    putLittleEndian(bytes, 0, 4);
    putLittleEndian(bytes, 0, 4);
    putLittleEndian(bytes, entries, 8);
    putLittleEndian(bytes, entries, 8);
    putLittleEndian(bytes, directorySize, 8);
    putLittleEndian(bytes, directoryAt, 8);
    putLittleEndian(bytes, 0x07064B50, 4);
    putLittleEndian(bytes, 0, 4);
    putLittleEndian(bytes, recordAt, 8);
    putLittleEndian(bytes, 1, 4);
  }
  putLittleEndian(bytes, 0x06054B50, 4);
  putLittleEndian(bytes, 0, 2);
  putLittleEndian(bytes, 0, 2);
  putLittleEndian(bytes, zip64 ? 0xFFFF : entries, 2);
  putLittleEndian(bytes, zip64 ? 0xFFFF : entries, 2);
  putLittleEndian(bytes, zip64 ? 0xFFFFFFFF : directorySize, 4);
  putLittleEndian(bytes, zip64 ? 0xFFFFFFFF : directoryAt, 4);
  putLittleEndian(bytes, 0, 2);
}

}  // namespace TestSupport
