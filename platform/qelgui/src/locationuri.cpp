#include "locationuri.h"

namespace QEL::LocationUri {

namespace {

bool keptAsItIs(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~' || c == '/';
}

}  // namespace

std::string ofPath(const std::string& path) {
  if (path.empty() || path[0] != '/') {
    return {};
  }
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri = "file://";
  for (const char c : path) {
    // Where char is signed, a byte from 0x80 up would be negative and index outside kHex; as
    // unsigned, 0xC3 gives "%C3".
    const auto byte = static_cast<unsigned char>(c);
    if (keptAsItIs(byte)) {
      uri += c;
    } else {
      uri += '%';
      uri += kHex[byte >> 4];
      uri += kHex[byte & 0x0F];
    }
  }
  return uri;
}

std::string ofLocation(const std::string& location) {
  return !location.empty() && location[0] == '/' ? ofPath(location) : location;
}

}  // namespace QEL::LocationUri
