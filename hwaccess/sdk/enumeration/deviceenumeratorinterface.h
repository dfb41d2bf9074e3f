// How callers outside the SDK reach the devices of one family: enumerate,
// read what was found, open a device or prepare its firmware update, and
// watch for arrivals and removals. The registry owns every enumerator;
// callers never delete one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sdk/base/tlstatus.h"
#include "sdk/enumeration/deviceentry.h"
#include "sdk/enumeration/ownedobject.h"

namespace korsdk {

class DeviceInterface;
class DeviceFirmwareUpdateInterface;

// What a creation gives: the new object, owned by the caller, exactly when
// the status is 0.
struct DeviceObjResult {
  OwnedObject<DeviceInterface> device;
  TLSTATUS status = TLSTATUS_NOT_SUPPORTED;
};

struct FirmwareUpdateObjResult {
  OwnedObject<DeviceFirmwareUpdateInterface> update;
  TLSTATUS status = TLSTATUS_NOT_SUPPORTED;
};

// An enumerator that opens no devices of its own keeps the defaults of the
// optional operations: zeros, TLSTATUS_NOT_SUPPORTED, no descriptors.
class DeviceEnumeratorInterface {
 public:
  virtual ~DeviceEnumeratorInterface() = default;

  // Rebuilds the device list; indexes refer to the list of the last run.
  virtual TLSTATUS EnumerateDevices() = 0;
  virtual uint32_t GetDeviceCount() = 0;
  // Zeros for an index past the end.
  virtual DeviceInfo GetDeviceInfo(uint32_t /*index*/) { return {}; }
  // A copy of the whole listed entry at the index, its container id with it,
  // read in one hold of the list so that its parts belong to one unit. False
  // past the end, and for an enumerator that keeps no entries.
  virtual bool GetDeviceEntry(uint32_t /*index*/, DeviceEntry& /*entry*/) { return false; }
  // Opens the listed device at the index as a device object of its family.
  virtual DeviceObjResult CreateDeviceObj(uint32_t /*index*/) { return {}; }
  // Opens the device that has the channel with this id.
  virtual DeviceObjResult CreateDeviceObjByChannelId(const std::u16string& /*channelId*/) { return {}; }
  // The firmware update of the listed device at the index. The object keeps
  // its own copy of the entry, so a later enumeration does not change which
  // unit it updates.
  virtual FirmwareUpdateObjResult CreateFirmwareUpdateObj(uint32_t /*index*/) { return {}; }
  // Arms the arrival and removal notification and sets the change count to 0.
  virtual TLSTATUS EnablePnpNotification() = 0;
  virtual void DisablePnpNotification() = 0;
  // Rises with every arrival or removal while armed; a caller that sees it
  // change enumerates again.
  virtual uint32_t GetPnpChangeCount() = 0;
  // The notification's reports wait until the owner's main loop sees one of
  // these readable and calls ServicePnp(), which delivers them on its thread
  // and gives how many.
  virtual std::vector<int> PnpDescriptors() const { return {}; }
  virtual uint32_t ServicePnp() { return 0; }
};

}  // namespace korsdk
