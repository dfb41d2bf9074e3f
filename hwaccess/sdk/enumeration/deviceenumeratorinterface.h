// How callers outside the SDK reach the devices of one family: enumerate,
// count, and watch for arrivals and removals. The registry owns every
// enumerator; callers never delete one.
#pragma once

#include <cstdint>

#include "sdk/base/tlstatus.h"

namespace korsdk {

class DeviceEnumeratorInterface {
 public:
  virtual ~DeviceEnumeratorInterface() = default;

  // Rebuilds the device list; indexes refer to the list of the last run.
  virtual TLSTATUS EnumerateDevices() = 0;
  virtual uint32_t GetDeviceCount() = 0;
  // Arms the arrival and removal notification and sets the change count to 0.
  virtual TLSTATUS EnablePnpNotification() = 0;
  virtual void DisablePnpNotification() = 0;
  // Rises with every arrival or removal while armed; a caller that sees it
  // change enumerates again.
  virtual uint32_t GetPnpChangeCount() = 0;
};

}  // namespace korsdk
