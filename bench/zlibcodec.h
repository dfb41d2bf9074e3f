// ZlibCodec: the zlib calls the benchmarks make directly, to compress the
// 'ZM' and 'ZB' bodies and to inflate them in the baseline column.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class ZlibCodec {
 public:
  // The zlib format (deflate with the zlib header, window 15), as the
  // hardware-access plug-in sends it. Empty on failure.
  static std::vector<uint8_t> compress(const void* bytes, size_t count);
  template <class Bytes>
  static std::vector<uint8_t> compress(const Bytes& bytes) {
    return compress(bytes.data(), bytes.size());
  }

  // Inflates into out, whose size must be the exact inflated size; false
  // when the data does not inflate to that.
  static bool inflate(const std::vector<uint8_t>& compressed, std::string& out);
};
