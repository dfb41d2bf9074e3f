/*
 * Turns a start's mode and argument list into one byte string and back. The stream holds magic,
 * mode and count as 32-bit words, low byte first, then a length word and the raw bytes of each
 * argument. Decoding checks each size before it reads, and fills the caller's object only once the
 * whole stream has passed.
 */
#include "instancechannel.h"

namespace QEL::InstanceChannel {

namespace {

void putWord(std::string& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) {
    out.push_back(char(uint8_t(value >> (8 * i))));
  }
}

bool takeWord(const std::string& in, size_t& at, uint32_t& value) {
  // Needs at <= in.size(), or the unsigned subtraction would wrap.
  if (in.size() - at < 4) {
    return false;
  }
  value = 0;
  for (int i = 0; i < 4; ++i) {
    value |= uint32_t(uint8_t(in[at + size_t(i)])) << (8 * i);
  }
  at += 4;
  return true;
}

}  // namespace

// One argument "ab" gives 12 header bytes, 4 length bytes and 2 text bytes, 18 in all.
std::string encode(const InstanceArguments& arguments) {
  std::string out;
  putWord(out, kMagic);
  putWord(out, uint32_t(arguments.mode));
  putWord(out, uint32_t(arguments.arguments.size()));
  for (const std::string& argument : arguments.arguments) {
    putWord(out, uint32_t(argument.size()));
    out += argument;
  }
  return out;
}

bool decode(const std::string& bytes, InstanceArguments& arguments) {
  size_t at = 0;
  uint32_t magic, mode, count;
  if (bytes.size() > kMaxBytes || !takeWord(bytes, at, magic) || magic != kMagic || !takeWord(bytes, at, mode) ||
      !takeWord(bytes, at, count) || count > kMaxArguments) {
    return false;
  }
  InstanceArguments decoded;
  decoded.mode = int32_t(mode);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t length;
    if (!takeWord(bytes, at, length) || bytes.size() - at < length) {
      return false;
    }
    decoded.arguments.push_back(bytes.substr(at, length));
    at += length;
  }
  if (at != bytes.size()) {
    return false;
  }
  arguments = std::move(decoded);
  return true;
}

}  // namespace QEL::InstanceChannel
