// A device of a hardware-access family as the host sees it.
#pragma once

#include <cstdint>

#include "hostinterfaces/devicedescription.h"
#include "hostinterfaces/firmwareprogress.h"
#include "hostinterfaces/valuerequest.h"

namespace Gearbay::Host {

class HostDeviceInterface {
 public:
  // Bits of getFlags.
  static constexpr uint32_t kNoUpdateOffered = 0x1;  // also allows the "/version" suffix of the published name
  static constexpr uint32_t kFirmwareInfoValid = 0x2;
  static constexpr uint32_t kKeepOpenDuringUpdate = 0x4;
  // Bit of getStateFlags.
  static constexpr uint32_t kStateBusy = 0x4000;

  virtual void setValue(ValueRequest* request) = 0;  // 0
  virtual void getValue(ValueRequest* request) = 0;  // 1
  virtual void release() = 0;                        // 2: the family's; the host never calls it
  virtual uint32_t getDeviceType() = 0;              // 3: 'Midd' or 'Audd'
  // 4: the asker zeroes the texts and the version and sets flags to 1 first;
  // answers the firmware version.
  virtual int32_t getDescription(DeviceDescription* description) = 0;
  virtual bool isAvailable() = 0;   // 5
  virtual uint32_t getFlags() = 0;  // 6
  // 7: blocks until the update ends and answers its result code; runs on the
  // host's updater thread.
  virtual int32_t updateFirmware(FirmwareProgressInterface* progress, int32_t options) = 0;
  virtual void* getServerKey() = 0;         // 8: key at the network library, or null
  virtual uint32_t getStateFlags() = 0;     // 9
  virtual void* getServerContext() = 0;     // 10: opaque, handed to the network library
  virtual void setServerId(uint32_t id) = 0;  // 11: 0 when withdrawn
  virtual int32_t reserved12() = 0;         // 12: answers 0

 protected:
  ~HostDeviceInterface() = default;
};

}  // namespace Gearbay::Host
