// A device of the Tamrick family (10): two audio modes, switched by vendor
// request, and a bulk command channel.
#pragma once

#include "sdk/devices/bulkcommandchannel.h"
#include "sdk/devices/usbaudiodevice.h"

namespace korsdk {

class TamrickDevice final : public UsbAudioDevice,
                            public AudioModeSwitchingInterface,
                            public BulkCommandChannel {
 public:
  static constexpr int32_t kFamilyId = 10;
  static constexpr const char* kBulkInterfaceGuid = "{69EE78BD-5751-4BB4-B00C-ECE34E011DF8}";

  TamrickDevice(TUsbAudioDeviceHandle&& holder, uint64_t modelId);
  ~TamrickDevice() override;

  DeviceBulkCommandInterface* GetDeviceBulkCommandInterface() override { return this; }
  AudioModeSwitchingInterface* GetAudioModeSwitchingInterface() override { return this; }

  uint8_t GetCurrentAudioMode() override;
  // Modes 1 and 2.
  TLSTATUS SwitchAudioMode(int32_t mode) override;
};

}  // namespace korsdk
