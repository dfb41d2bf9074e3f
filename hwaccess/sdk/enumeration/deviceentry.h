// One device a family enumerator found: what callers see of it and the USB
// identifiers that find the same physical unit again after a reboot into
// another mode.
#pragma once

#include <cstdint>
#include <string>

namespace korsdk {

// What callers outside the SDK see of one listed device.
struct DeviceInfo {
  int32_t familyId = 0;
  uint64_t modelId = 0;
  uint32_t mode = 0;  // 0 application, 1 DFU
  bool firmwareUpdatable = false;

  bool operator==(const DeviceInfo&) const = default;
};

struct DeviceEntry {
  int32_t familyId = 0;
  // 0 when the model database does not know the vendor and product id.
  uint64_t modelId = 0;
  uint32_t mode = 0;  // 0 application, 1 DFU
  bool firmwareUpdatable = false;
  std::u16string devicePath;
  std::u16string instanceId;
  // The kit's text form of the container id, in UTF-8; empty when the
  // device has none, and an empty id names no unit.
  std::string containerId;
  int32_t vendorId = -1;
  int32_t productId = -1;
  int32_t bcdDevice = -1;
};

}  // namespace korsdk
