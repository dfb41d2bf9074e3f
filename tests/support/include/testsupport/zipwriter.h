// Zip archives for tests of the package road, written by hand (entries
// stored, not compressed) so that any test program can make one without a
// zip library.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace TestSupport {

using ZipEntries = std::vector<std::pair<std::string, std::string>>;  // name, contents

// Works bit by bit without a table, so the cost is eight steps per byte. Empty input skips both
// loops and gives 0, the complement of the start value.
inline uint32_t zipCrc32(const std::string& bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) {
      // The subtraction gives all ones when the low bit is set and zero otherwise, so the
      // polynomial is mixed in without a branch.
      crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
  }
  return ~crc;
}

// One pass fills two strings: local headers with contents, and the directory that must follow
// them. Sizes and offsets are cut to 32 bits and the count to 16, so stay below those limits. An
// empty list gives just the 22-byte end record.
inline std::string zipArchive(const ZipEntries& entries) {
  auto put16 = [](std::string& out, uint32_t value) {
    out += char(value & 0xFF);
    out += char((value >> 8) & 0xFF);
  };
  // Low half first: 0x04034B50 comes out as the bytes 50 4B 03 04.
  auto put32 = [&](std::string& out, uint32_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
  };
  constexpr uint32_t kUtf8Names = 0x800;
  constexpr uint32_t kFirstDay = 0x21;  // 1 January 1980
  std::string archive;
  std::string directory;
  for (const auto& [name, contents] : entries) {
    // Taken before the header is appended, since the directory must point at its first byte. With
    // a first entry "a" holding "hi", the second starts at 30 + 1 + 2 = 33.
    const uint32_t offset = uint32_t(archive.size());
    const uint32_t crc = zipCrc32(contents);
    put32(archive, 0x04034B50);
    put16(archive, 20);
    put16(archive, kUtf8Names);
    put16(archive, 0);  // stored
    put16(archive, 0);
    put16(archive, kFirstDay);
    put32(archive, crc);
    put32(archive, uint32_t(contents.size()));
    put32(archive, uint32_t(contents.size()));
    put16(archive, uint32_t(name.size()));
    put16(archive, 0);
    archive += name;
    archive += contents;

    put32(directory, 0x02014B50);
    put16(directory, 20);
    put16(directory, 20);
    put16(directory, kUtf8Names);
    put16(directory, 0);
    put16(directory, 0);
    put16(directory, kFirstDay);
    put32(directory, crc);
    put32(directory, uint32_t(contents.size()));
    put32(directory, uint32_t(contents.size()));
    put16(directory, uint32_t(name.size()));
    put16(directory, 0);
    put16(directory, 0);
    put16(directory, 0);
    put16(directory, 0);
    put32(directory, 0);
    put32(directory, offset);
    directory += name;
  }
  // Must be read before the directory is appended, while the archive's length is still where the
  // directory begins.
  const uint32_t directoryOffset = uint32_t(archive.size());
  archive += directory;
  put32(archive, 0x06054B50);
  put16(archive, 0);
  put16(archive, 0);
  put16(archive, uint32_t(entries.size()));
  put16(archive, uint32_t(entries.size()));
  put32(archive, uint32_t(directory.size()));
  put32(archive, directoryOffset);
  put16(archive, 0);
  return archive;
}

}  // namespace TestSupport
