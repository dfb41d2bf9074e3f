// What the HID notice benchmarks share: the observer that counts what the
// manager tells it, the virtual clock that steps over the rescan delay, and
// the device they plug.
#pragma once

#include <cstdint>

#include "devwatch/manager/windowsusbhidmanager.h"
#include "simbus/simbus.h"

namespace HidNoticeRoad {

class CountingObserver : public DevWatch::UsbHidObserverInterface {
 public:
  void deviceAdded(const DevWatch::HidDeviceId*) override { ++added; }
  void deviceRemoved(const DevWatch::HidDeviceId*) override { ++removed; }
  int added = 0;
  int removed = 0;
};

// Installed as the library's tick function; each benchmark file steps it.
inline int64_t virtualNow = 0;
inline int64_t readVirtualClock(void*) { return virtualNow; }

// The device the benchmarks plug, and the observer's interest in it.
inline constexpr uint16_t kVendorId = 0x1234;
inline constexpr uint16_t kProductId = 0x0101;

inline SimBus::DeviceSpec benchDevice() {
  SimBus::DeviceSpec spec;
  spec.vendorId = kVendorId;
  spec.productId = kProductId;
  spec.serialNumber = L"BENCH";
  spec.path = "/dev/hidraw9";
  return spec;
}

// The manager copies the filter's pairs.
inline void observeBenchDevice(DevWatch::WindowsUsbHidManager& manager, CountingObserver& observer) {
  DevWatch::HidIdPair pair{kVendorId, kProductId};
  manager.addObserver(&observer, DevWatch::HidDeviceFilter{&pair, 1});
}

}  // namespace HidNoticeRoad
