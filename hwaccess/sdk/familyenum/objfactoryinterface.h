// What a driver-API family enumerator makes its objects with: each family's
// enumerator has its own, so it never makes another family's device.
#pragma once

#include "sdk/devices/deviceinterface.h"
#include "sdk/driverapi/tusbaudiodevicehandle.h"
#include "sdk/enumeration/deviceentry.h"
#include "sdk/enumeration/ownedobject.h"

namespace korsdk {

class DeviceFirmwareUpdateInterface;

class ObjFactoryInterface {
 public:
  virtual ~ObjFactoryInterface() = default;

  // The family's device object over the opened holder, which it takes over
  // (with the holder, the family's library stays loaded while the device
  // lives). Null when it cannot be made; the holder's device is closed then.
  virtual OwnedObject<DeviceInterface> CreateDevice(TUsbAudioDeviceHandle&& holder, const DeviceEntry& entry) = 0;
  // The firmware update of the entry's unit; null when it cannot be made.
  virtual OwnedObject<DeviceFirmwareUpdateInterface> CreateFirmwareUpdate(const DeviceEntry& entry) = 0;
};

}  // namespace korsdk
