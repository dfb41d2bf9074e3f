// A pad controller (family 7) opened through the DFU engine: its USB
// properties, read from the engine's device. It owns the engine's device and
// closes it when it goes.
#pragma once

#include <cstdint>

#include "sdk/devices/device.h"
#include "sdk/firmwareupdate/dfuhandles.h"

namespace korsdk {

class DrelkaDevice final : public Device, public UsbDevicePropertiesInterface {
 public:
  static constexpr int32_t kFamilyId = 7;

  // Takes over the open DFU device: the caller no longer closes it.
  DrelkaDevice(uint64_t modelId, uint32_t openDevice);

  UsbDevicePropertiesInterface* GetUsbDevicePropertiesInterface() override { return this; }

  // A serial number that cannot be read is left empty; any other failure
  // is returned and the properties are left as they were.
  TLSTATUS GetDeviceProperties(UsbDeviceProperties& properties) override;

 private:
  DfuDeviceHandle device_;
};

}  // namespace korsdk
