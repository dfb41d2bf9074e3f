/*
 * Serves reads and seeks from a byte string held in memory, and turns base64 text into such bytes.
 * The stream's position stays between 0 and the length, since read and seek, which alone move it,
 * both check the bounds.
 */
#include "memorybytestream.h"

#include <algorithm>
#include <cstring>

namespace QEL {

int MemoryByteStream::read(void* destination, int count) {
  const int left = static_cast<int>(bytes_.size()) - position_;
  // A negative count or a stream at its end gives 0, and a short rest gives fewer bytes than asked
  // for.
  const int got = std::max(0, std::min(count, left));
  if (got > 0) {
    std::memcpy(destination, bytes_.data() + position_, static_cast<size_t>(got));
    position_ += got;
  }
  return got;
}

int MemoryByteStream::seek(int offset, int mode) {
  // Summed in 64 bits, so that position plus offset cannot overflow before the range check. The
  // end itself is a valid target.
  const int64_t base = mode == kSeekSet ? 0 : mode == kSeekCurrent ? position_ : static_cast<int64_t>(bytes_.size());
  const int64_t target = base + offset;
  if (target < 0 || target > static_cast<int64_t>(bytes_.size())) {
    return -1;
  }
  position_ = static_cast<int>(target);
  return position_;
}

bool decodeBase64(std::string& bytes, const std::string& text) {
  std::string out;
  out.reserve(text.size() / 4 * 3);
  uint32_t buffer = 0;
  int bits = 0;
  int padding = 0;
  for (char c : text) {
    int value = -1;
    if (c >= 'A' && c <= 'Z') {
      value = c - 'A';
    } else if (c >= 'a' && c <= 'z') {
      value = c - 'a' + 26;
    } else if (c >= '0' && c <= '9') {
      value = c - '0' + 52;
    } else if (c == '+') {
      value = 62;
    } else if (c == '/') {
      value = 63;
    } else if (c == '=') {
      ++padding;
      continue;
    } else if (c == ' ' || c == '\n' || c == '\r' || c == '\t') {
      continue;
    } else {
      return false;
    }
    if (padding > 0) {
      return false;  // data after the padding
    }
    // Six bits enter per character and a byte leaves once eight are there: "TWE=" brings 19, 22
    // and 4, which give 0x4D, then 0x61, with two bits left over and dropped.
    buffer = (buffer << 6) | static_cast<uint32_t>(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((buffer >> bits) & 0xFF));
    }
  }
  if (padding > 2) {
    return false;
  }
  // Assigned only here, so a failed decode leaves the caller's bytes as they were.
  bytes = std::move(out);
  return true;
}

}  // namespace QEL
