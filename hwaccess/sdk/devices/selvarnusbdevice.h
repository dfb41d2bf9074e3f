// A device of the SelvarnUSB family (11): up to four audio modes switched by
// vendor request, the status of its clock sources read by vendor request, and
// a bulk command channel.
#pragma once

#include "sdk/devices/bulkcommandchannel.h"
#include "sdk/devices/usbaudiodevice.h"

namespace korsdk {

class SelvarnUsbDevice final : public UsbAudioDevice,
                               public BulkCommandChannel,
                               public AudioModeSwitchingInterface,
                               public DeviceClockStatusInterface {
 public:
  static constexpr int32_t kFamilyId = 11;
  static constexpr const char* kBulkInterfaceGuid = "{0081f1d5-dc45-480d-891e-938beb13a573}";

  SelvarnUsbDevice(TUsbAudioDeviceHandle&& holder, uint64_t modelId);
  ~SelvarnUsbDevice() override;

  DeviceClockStatusInterface* GetDeviceClockStatusInterface() override { return this; }
  DeviceBulkCommandInterface* GetDeviceBulkCommandInterface() override { return this; }
  AudioModeSwitchingInterface* GetAudioModeSwitchingInterface() override { return this; }

  uint8_t GetCurrentAudioMode() override;
  // Modes 10 to 13.
  TLSTATUS SwitchAudioMode(int32_t mode) override;
  // The status word and indicator pass through as the device gives them;
  // both are left as they were on failure.
  TLSTATUS GetClockSourceStatus(int32_t clockSource, uint32_t* status, bool* indicator) override;

 private:
  uint32_t vendorRequestTimeoutMs_;
};

}  // namespace korsdk
