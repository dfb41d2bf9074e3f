#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "sdk/base/tlstatus.h"
#include "sdk/devices/usbaudiodevice.h"
#include "sdk/firmwareupdate/devicefirmwareupdateinterface.h"

// One unit of the last enumeration as the USB DFU family needs to know it.
struct SdkListedUnit {
  uint64_t typeId = 0;
  bool inBootloader = false;
  // The physical unit's id: the same in both modes, so it finds the unit
  // again after a reboot or a new enumeration. Empty names no unit.
  std::string containerId;
};

// The SDK's listing of the audio interfaces that the family, its adapters and
// their firmware jobs share. Indexes refer to the last enumeration, which any
// user may run again, so a unit that must be found later is found by its
// container id. Every call may come from any thread.
class SdkDeviceList {
public:
  virtual ~SdkDeviceList() = default;

  virtual TLSTATUS enumerate() = 0;
  virtual uint32_t count() = 0;
  // False for an index past the end.
  virtual bool unit(uint32_t index, SdkListedUnit* unit) = 0;
  // The SDK device in application mode, owning its open driver device, and
  // the firmware-update object of the listed unit with this container id.
  // The unit is looked up and its object made in one hold of the list, so a
  // new enumeration by another user never puts another unit in its place;
  // TLSTATUS_NOT_FOUND when no listed unit has the id (an empty id names none).
  virtual TLSTATUS createDevice(const std::string& containerId, std::unique_ptr<korsdk::UsbAudioDevice>* device) = 0;
  virtual TLSTATUS createFirmwareUpdate(const std::string& containerId,
                                        std::unique_ptr<korsdk::DeviceFirmwareUpdateInterface>* update) = 0;

  // Arrivals and removals move the change count only while armed, and only
  // once serviceNotifications() has delivered the bus's reports; the family
  // calls it from its poll on the main loop.
  virtual TLSTATUS enableNotification() = 0;
  virtual void disableNotification() = 0;
  virtual uint32_t changeCount() = 0;
  virtual void serviceNotifications() = 0;
};
