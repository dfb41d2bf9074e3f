// A device of one model and family; the base of every SDK device class.
#pragma once

#include <cstdint>

#include "sdk/devices/deviceinterface.h"

namespace korsdk {

class Device : public DeviceInterface {
 public:
  Device(uint64_t modelId, int32_t familyId) : modelId_(modelId), familyId_(familyId) {}
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  uint64_t GetDeviceTypeId() override { return modelId_; }
  int32_t GetFamilyId() override { return familyId_; }

 private:
  const uint64_t modelId_;
  const int32_t familyId_;
};

}  // namespace korsdk
