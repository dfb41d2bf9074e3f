// A 16-byte GUID and its brace text form, "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"
// (38 characters, upper-case hexadecimal), the form device-interface classes
// and container ids are written in.
#pragma once

#include <cstddef>
#include <cstdint>

namespace usbkit {

struct Guid {
  uint32_t data1 = 0;
  uint16_t data2 = 0;
  uint16_t data3 = 0;
  uint8_t data4[8] = {};

  bool isNull() const {
    if (data1 != 0 || data2 != 0 || data3 != 0) {
      return false;
    }
    for (uint8_t byte : data4) {
      if (byte != 0) {
        return false;
      }
    }
    return true;
  }
  friend bool operator==(const Guid&, const Guid&) = default;
};
static_assert(sizeof(Guid) == 16);

inline constexpr size_t kGuidTextLength = 38;

}  // namespace usbkit
