// One HID device as an enumeration reports it.
#pragma once

#include <cstdint>
#include <string>

namespace DevWatch {

struct HidDeviceRecord {
  uint16_t vendorId = 0;
  uint16_t productId = 0;
  std::string serialNumber;  // UTF-8, empty when the device reports none
  std::string path;          // hidapi's device path

  // The same device: every field equal, texts byte by byte.
  friend bool operator==(const HidDeviceRecord&, const HidDeviceRecord&) = default;
};

}  // namespace DevWatch
