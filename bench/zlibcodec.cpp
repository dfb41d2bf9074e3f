/*
 * One-shot wrappers around zlib that hold input and output whole in memory.
 */
#include "zlibcodec.h"

#include <zlib.h>

std::vector<uint8_t> ZlibCodec::compress(const void* bytes, size_t count) {
  uLongf size = compressBound(static_cast<uLong>(count));
  std::vector<uint8_t> out(size);
  if (compress2(out.data(), &size, static_cast<const Bytef*>(bytes), static_cast<uLong>(count),
                Z_DEFAULT_COMPRESSION) != Z_OK) {
    return {};
  }
  // compress2 has replaced the upper bound in size with the length actually written.
  out.resize(size);
  return out;
}

bool ZlibCodec::inflate(const std::vector<uint8_t>& compressed, std::string& out) {
  // Capacity going in, length written coming out, so a shorter result fails the final comparison.
  uLongf size = static_cast<uLongf>(out.size());
  return uncompress(reinterpret_cast<Bytef*>(out.data()), &size, compressed.data(),
                    static_cast<uLong>(compressed.size())) == Z_OK &&
         size == out.size();
}
