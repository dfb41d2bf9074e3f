// Finds the USB devices whose DFU interface matches a filter text (a driver
// interface GUID and VID/PID pairs) through the USB kit.
#pragma once

#include <cstdint>
#include <vector>

#include <usbkit/records.h>

#include "sdk/dfu/port/dfuenumeratorportinterface.h"

namespace tldfu {

class DfuEnumeratorPortUsbDfu final : public DfuEnumeratorPortInterface {
 public:
  TLSTATUS EnumerateDevices(const char* deviceFilterDescription, uint32_t flags) override;
  uint32_t GetDeviceCount() const override;
  TLSTATUS CompareDeviceInstance(uint32_t deviceIndex, const DfuDevicePortInterface& devicePort) const override;

  // The kit's identity of the device at the index; TLSTATUS_INVALID_INDEX past the end.
  TLSTATUS GetDeviceIdentity(uint32_t deviceIndex, usbkit::UsbInstanceId& identity) const;

 private:
  std::vector<usbkit::UsbInstanceId> devices_;
};

}  // namespace tldfu
