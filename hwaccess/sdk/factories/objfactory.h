// The object factory of one driver-API family: its device class over an
// opened driver-API device, and the firmware update every family shares.
// Factories hold nothing, so they need no lock; the enumerator calls them
// under its own.
#pragma once

#include <new>
#include <utility>

#include "sdk/familyenum/objfactoryinterface.h"
#include "sdk/firmwareupdate/devicefirmwareupdate.h"

namespace korsdk {

// The firmware update of a listed unit, idle, with its own copy of the entry.
inline OwnedObject<DeviceFirmwareUpdateInterface> makeFirmwareUpdate(const DeviceEntry& entry) {
  return ownObject<DeviceFirmwareUpdateInterface>(new (std::nothrow) DeviceFirmwareUpdate(entry));
}

template <class DeviceClass>
class ObjFactoryT : public ObjFactoryInterface {
 public:
  OwnedObject<DeviceInterface> CreateDevice(TUsbAudioDeviceHandle&& holder, const DeviceEntry& entry) override {
    DeviceInterface* device = new (std::nothrow) DeviceClass(std::move(holder), entry.modelId);
    if (device == nullptr) {
      holder.Close();
    }
    return ownObject(device);
  }

  OwnedObject<DeviceFirmwareUpdateInterface> CreateFirmwareUpdate(const DeviceEntry& entry) override {
    return makeFirmwareUpdate(entry);
  }
};

}  // namespace korsdk
