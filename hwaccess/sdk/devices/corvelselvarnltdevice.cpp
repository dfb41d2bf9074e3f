/*
 * Joins an audio device and its bulk command channel in one object.
 */
#include "sdk/devices/corvelselvarnltdevice.h"

#include "sdk/base/trace.h"

namespace korsdk {

// The channel takes deviceHandle(), not holder, which has already been passed on to the
// UsbAudioDevice base; that base must therefore be constructed first.
CorvelSelvarnLTDevice::CorvelSelvarnLTDevice(TUsbAudioDeviceHandle&& holder, uint64_t modelId)
    : UsbAudioDevice(std::move(holder), modelId, kFamilyId),
      BulkCommandChannel(deviceHandle(), kBulkInterfaceGuid, "CorvelSelvarnLTDevice") {}

CorvelSelvarnLTDevice::~CorvelSelvarnLTDevice() {
  trace(globalTrace(), kTraceCall, "korsdk::CorvelSelvarnLTDevice::~CorvelSelvarnLTDevice", "destroying");
}

}  // namespace korsdk
