#pragma once

#include "families/managers/devicefamilymanager.h"

// The amplifiers that speak the message protocol over HID reports. Devices
// stay listed across unplugging and come back to the same object.
class CorvelMessageFamilyManager final : public DeviceFamilyManager {
public:
  // USB ids the family drives: product id in the high half, vendor id low.
  static constexpr uint32_t kIdWords[] = {0x00481ED8, 0x004C1ED8, 0x004D1ED8};

  explicit CorvelMessageFamilyManager(DeviceSource* source) : DeviceFamilyManager(source, true) {}

protected:
  HardwareDevice* createDevice(const DeviceInfoRecord& record) override;
  bool refreshWhileUpdating() const override { return true; }
  // The amplifiers' reports are read on every poll, update or not.
  void pollSource() override;
};
