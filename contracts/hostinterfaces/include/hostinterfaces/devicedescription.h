// What a device reports about itself. The texts point into the device object
// and stay valid while it lives.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Gearbay::Host {

struct DeviceDescription {
  const char* name = nullptr;      // model name
  const char* classId = nullptr;   // model class identifier, brace form
  const char* deviceId = nullptr;  // identifies the physical device
  const char* path = nullptr;      // serial number
  int32_t flags = 1;               // only the low four bits are published
  int32_t firmwareVersion = 0;
};
static_assert(sizeof(DeviceDescription) == 40);
static_assert(offsetof(DeviceDescription, classId) == 8);
static_assert(offsetof(DeviceDescription, deviceId) == 16);
static_assert(offsetof(DeviceDescription, path) == 24);
static_assert(offsetof(DeviceDescription, flags) == 32);
static_assert(offsetof(DeviceDescription, firmwareVersion) == 36);

}  // namespace Gearbay::Host
