// A device of the Corvel family (12): an audio device with nothing further.
#pragma once

#include "sdk/devices/usbaudiodevice.h"

namespace korsdk {

class CorvelDevice final : public UsbAudioDevice {
 public:
  static constexpr int32_t kFamilyId = 12;
  CorvelDevice(TUsbAudioDeviceHandle&& holder, uint64_t modelId)
      : UsbAudioDevice(std::move(holder), modelId, kFamilyId) {}
};

}  // namespace korsdk
