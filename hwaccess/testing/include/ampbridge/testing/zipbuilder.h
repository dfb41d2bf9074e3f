// Builds zip archives byte by byte from the record layouts, so the tests can
// make well-formed archives and damage them on purpose.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace ZipTest {

// Writes each file as a local header followed by its data, while the matching central directory
// entries grow in a second buffer. Once all files are out, build appends that directory and the
// end record that points to it. The fields of File let a test pick the method and flags or declare
// false sizes and checksums.
struct File {
  std::string name;
  std::string content;
  uint16_t method = 8;  // 0 stored, 8 deflated, anything else written stored
  uint16_t flags = 0;
  // Tamper with what the central directory declares.
  int64_t crcDelta = 0;
  // The false value goes into the local header too, so both places agree with each other but not
  // with the data.
  int64_t declaredSize = -1;  // -1: the real size
};

// Low byte first, as zip requires; bits above the low 16 are dropped.
inline void put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
inline void put32(std::vector<uint8_t>& out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

inline std::string rawDeflate(const std::string& content) {
  z_stream z{};
  // Negative window bits give a bare deflate stream without zlib's header and checksum, which is
  // what a zip entry holds.
  deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  // Room for the worst case lets a single deflate call with Z_FINISH complete.
  std::string out(deflateBound(&z, content.size()) + 16, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.data()));
  z.avail_in = static_cast<uInt>(content.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

inline uint32_t crcOf(const std::string& content) {
  return static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(content.data()), static_cast<uInt>(content.size())));
}

inline std::vector<uint8_t> build(const std::vector<File>& files, size_t commentLength = 0) {
  std::vector<uint8_t> out;
  std::vector<uint8_t> directory;
  for (const File& file : files) {
    const std::string data = file.method == 8 ? rawDeflate(file.content) : file.content;
    // The checksum is of the uncompressed content; a delta of 1 is enough to make it wrong.
    const uint32_t crc = static_cast<uint32_t>(crcOf(file.content) + file.crcDelta);
    const uint32_t size = file.declaredSize >= 0 ? static_cast<uint32_t>(file.declaredSize)
                                                 : static_cast<uint32_t>(file.content.size());
    // Taken before the header is written, since the directory must point at the header's first
    // byte.
    const auto offset = static_cast<uint32_t>(out.size());
    put32(out, 0x04034B50);
    put16(out, 20);
    put16(out, file.flags);
    put16(out, file.method);
    put16(out, 0);
    put16(out, 0);
    put32(out, crc);
    put32(out, static_cast<uint32_t>(data.size()));
    put32(out, size);
    put16(out, static_cast<uint32_t>(file.name.size()));
    // The directory entry declares no extra field, so a reader must use the local lengths to find
    // the data: for the name "a.txt" it starts 30 + 5 + 4 = 39 bytes after offset.
    put16(out, 4);
    out.insert(out.end(), file.name.begin(), file.name.end());
    put32(out, 0xCAFEF00D);  // an extra field the reader must skip
    out.insert(out.end(), data.begin(), data.end());

    put32(directory, 0x02014B50);
    put16(directory, 20);
    put16(directory, 20);
    put16(directory, file.flags);
    put16(directory, file.method);
    put16(directory, 0);
    put16(directory, 0);
    put32(directory, crc);
    put32(directory, static_cast<uint32_t>(data.size()));
    put32(directory, size);
    put16(directory, static_cast<uint32_t>(file.name.size()));
    put16(directory, 0);
    put16(directory, 3);  // a comment the reader must skip
    put16(directory, 0);
    put16(directory, 0);
    put32(directory, 0);
    put32(directory, offset);
    directory.insert(directory.end(), file.name.begin(), file.name.end());
    directory.insert(directory.end(), {'c', 'm', 't'});
  }
  const auto directoryOffset = static_cast<uint32_t>(out.size());
  out.insert(out.end(), directory.begin(), directory.end());
  put32(out, 0x06054B50);
  put16(out, 0);
  put16(out, 0);
  // The count appears twice, for this disk and for the whole archive.
  put16(out, static_cast<uint32_t>(files.size()));
  put16(out, static_cast<uint32_t>(files.size()));
  put32(out, static_cast<uint32_t>(directory.size()));
  put32(out, directoryOffset);
  put16(out, static_cast<uint32_t>(commentLength));
  // A trailing comment moves the end record away from the file's end, so a reader has to search
  // backwards for it.
  out.insert(out.end(), commentLength, 'x');
  return out;
}

}  // namespace ZipTest
