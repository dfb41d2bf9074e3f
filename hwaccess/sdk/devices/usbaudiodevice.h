// A device that runs under the USB-audio driver, reached through its family's
// driver API: its USB properties, channel ids and container id. The device
// owns its driver-API holder, so the family's library stays loaded while the
// device lives, whatever happens to the enumerator that made it.
#pragma once

#include <cstdint>

#include "sdk/devices/device.h"
#include "sdk/driverapi/tusbaudiodevicehandle.h"

namespace korsdk {

class UsbAudioDevice : public Device,
                       public UsbDevicePropertiesInterface,
                       public DeviceChannelIdInterface,
                       public DeviceIdInterface,
                       public DeviceContainerIdInterface {
 public:
  // Takes the holder over; the caller's holder is left empty.
  UsbAudioDevice(TUsbAudioDeviceHandle&& holder, uint64_t modelId, int32_t familyId);

  DeviceChannelIdInterface* GetDeviceChannelIdInterface() override { return this; }
  DeviceIdInterface* GetDeviceIdInterface() override { return this; }
  UsbDevicePropertiesInterface* GetUsbDevicePropertiesInterface() override { return this; }
  DeviceContainerIdInterface* GetDeviceContainerIdInterface() override { return this; }
  DeviceInterface* GetDeviceInterface() override { return this; }

  TLSTATUS GetDeviceProperties(UsbDeviceProperties& properties) override;
  TLSTATUS GetChannelIndexForChannelId(const std::u16string& channelId, bool* isInput,
                                       uint32_t* channelIndex) override;
  TLSTATUS GetChannelIdString(uint32_t channelIndex, char16_t* buffer, uint32_t capacity) override;
  // No device of this system has an id beyond its container id and serial
  // number, so there is nothing to write: the call fails and the text stays.
  TLSTATUS GetDeviceId(std::u16string& deviceId) override;
  TLSTATUS GetContainerIdString(std::u16string& containerId) override;

  TUsbAudioDeviceHandle& deviceHandle() { return holder_; }

 protected:
  const TUsbAudioApiTable& api() const { return holder_.api(); }
  TUsbAudioHandle handle() const { return holder_.handle(); }

 private:
  TUsbAudioDeviceHandle holder_;
};

}  // namespace korsdk
