// The application's record of one device that a family reported. It lives
// until shut-down, also while its device is unplugged.
#pragma once

#include <cstdint>

#include "foundation/object/object.h"
#include "foundation/text/string.h"
#include "hostinterfaces/devicefamilymanagerinterface.h"
#include "hostinterfaces/hostdeviceinterface.h"

namespace Gearbay {

class BusDevice : public QEL::Object {
  QEL_DECLARE_CLASS(BusDevice)

 public:
  // The family keeps the device listed until it is detached, so the pointer
  // stays valid while the family is attached; neither is owned.
  BusDevice(Host::DeviceFamilyManagerInterface* owningFamily, Host::HostDeviceInterface* hostDevice, int position)
      : family(owningFamily), device(hostDevice), index(position) {}

  QEL::String getName() const;  // the description's name, UTF-8

  // The device's key at the network library: its server, else this record.
  const void* serverKey() const;

  Host::DeviceFamilyManagerInterface* const family;
  bool published = false;
  // The key it was published under: its withdrawal asks the device nothing.
  const void* publishedKey = nullptr;
  Host::HostDeviceInterface* const device;
  const int index;  // the number of bus devices that existed before this one
  // Firmware updates asked for, queued or running on the device; main thread
  // only. A family dropped meanwhile stays attached until they ended: the
  // update still calls into it.
  int updatesHeld = 0;

 protected:
  ~BusDevice() override = default;

 private:
  void* keySlot_ = nullptr;  // its address is the key of a device without a server
};

}  // namespace Gearbay
