// A device of the SelvarnLT family (13): an audio device with a bulk command
// channel.
#pragma once

#include "sdk/devices/bulkcommandchannel.h"
#include "sdk/devices/usbaudiodevice.h"

namespace korsdk {

class CorvelSelvarnLTDevice final : public UsbAudioDevice, public BulkCommandChannel {
 public:
  static constexpr int32_t kFamilyId = 13;
  static constexpr const char* kBulkInterfaceGuid = "{F7D58048-655F-4668-8039-D6B666A82FEE}";

  CorvelSelvarnLTDevice(TUsbAudioDeviceHandle&& holder, uint64_t modelId);
  ~CorvelSelvarnLTDevice() override;

  DeviceBulkCommandInterface* GetDeviceBulkCommandInterface() override { return this; }
};

}  // namespace korsdk
