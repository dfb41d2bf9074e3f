#pragma once

#include "families/managers/devicefamilymanager.h"

// The USB audio interface updated over USB DFU. Every refresh closes the
// devices and opens what the source finds.
class UsbDfuFamilyManager final : public DeviceFamilyManager {
public:
  explicit UsbDfuFamilyManager(DeviceSource* source) : DeviceFamilyManager(source, false) {}

protected:
  HardwareDevice* createDevice(const DeviceInfoRecord& record) override;
  // An update re-enumerates the device; the driver refreshes when it is done.
  bool refreshWhileUpdating() const override { return false; }
};
