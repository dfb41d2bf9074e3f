#include "containerid.h"

#include <openssl/sha.h>

#include <string>

namespace usbkit {

Guid containerIdForPortPath(uint8_t busNumber, const uint8_t* portNumbers, uint8_t portCount) {
  if (portCount == 0 || portNumbers == nullptr) {
    return Guid{};
  }
  std::string path = "usb-port:" + std::to_string(busNumber) + "-";
  for (uint8_t i = 0; i < portCount; ++i) {
    if (i > 0) {
      path += '.';
    }
    path += std::to_string(portNumbers[i]);
  }
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(path.data()), path.size(), digest);
  // A name-based GUID (version 5 layout, RFC 4122 variant) from the digest's
  // first 16 bytes.
  digest[6] = static_cast<unsigned char>((digest[6] & 0x0F) | 0x50);
  digest[8] = static_cast<unsigned char>((digest[8] & 0x3F) | 0x80);
  Guid guid;
  guid.data1 = static_cast<uint32_t>(digest[0]) << 24 | static_cast<uint32_t>(digest[1]) << 16 |
               static_cast<uint32_t>(digest[2]) << 8 | digest[3];
  guid.data2 = static_cast<uint16_t>(digest[4] << 8 | digest[5]);
  guid.data3 = static_cast<uint16_t>(digest[6] << 8 | digest[7]);
  for (int i = 0; i < 8; ++i) {
    guid.data4[i] = digest[8 + i];
  }
  return guid;
}

}  // namespace usbkit
