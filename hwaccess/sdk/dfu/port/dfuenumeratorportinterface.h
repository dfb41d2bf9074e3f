// Finds the devices of one kind that match a filter text; the devices it
// found are opened by index through a device port.
#pragma once

#include <cstdint>

#include "sdk/base/tlstatus.h"

namespace tldfu {

class DfuDevicePortInterface;

class DfuEnumeratorPortInterface {
 public:
  virtual ~DfuEnumeratorPortInterface() = default;
  // Replaces the list of the last enumeration.
  virtual TLSTATUS EnumerateDevices(const char* deviceFilterDescription, uint32_t flags) = 0;
  virtual uint32_t GetDeviceCount() const = 0;
  // 0 when the port has the device at the index open, else TLSTATUS_NO_MATCH.
  virtual TLSTATUS CompareDeviceInstance(uint32_t deviceIndex, const DfuDevicePortInterface& devicePort) const = 0;
};

}  // namespace tldfu
