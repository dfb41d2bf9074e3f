// The enumeration shared by the family enumerators: the present devices of
// one family, found through the USB kit by the family's device filter texts
// (application mode, then DFU mode, per model), one entry per device.
// Callers serialise the calls with their own enumerator lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "sdk/base/tlstatus.h"
#include "sdk/enumeration/deviceentry.h"

namespace usbkit {
class UsbHotplugMonitorInterface;
}

namespace korsdk {

class FamilyEnumeratorImpl {
 public:
  explicit FamilyEnumeratorImpl(int32_t familyId);
  ~FamilyEnumeratorImpl();
  FamilyEnumeratorImpl(const FamilyEnumeratorImpl&) = delete;
  FamilyEnumeratorImpl& operator=(const FamilyEnumeratorImpl&) = delete;

  int32_t familyId() const { return familyId_; }

  // Appends the present devices to the entries (the caller clears them
  // first). A device whose identifiers cannot be read is skipped and traced,
  // so the devices after it are still listed; a filter the kit cannot read
  // or enumerate ends the run with its status.
  TLSTATUS EnumerateDevices();
  void Clear() { entries_.clear(); }

  uint32_t GetDeviceCount() const { return static_cast<uint32_t>(entries_.size()); }
  // Zeros for an index past the end.
  DeviceInfo GetDeviceInfo(uint32_t index) const;
  // Null for an index past the end.
  const DeviceEntry* Entry(uint32_t index) const { return index < entries_.size() ? &entries_[index] : nullptr; }

  // Watches arrival and removal of the family's devices, one kit monitor per
  // filter text, and restarts the change count at 0. On a failure no monitor
  // is left running. The kit delivers its reports only when the owner's main
  // loop sees one of PnpDescriptors() readable and calls ServicePnp().
  TLSTATUS EnablePnpNotification();
  void DisablePnpNotification();
  // Moves on every arrival or removal serviced: a caller that sees it change
  // enumerates again.
  uint32_t GetPnpChangeCount() const { return pnpChangeCount_.load(); }
  // What the main loop polls for POLLIN.
  std::vector<int> PnpDescriptors() const;
  // Delivers the waiting reports on the calling thread; gives how many.
  uint32_t ServicePnp();

 private:
  class PnpListener;
  struct MonitorRelease {
    void operator()(usbkit::UsbHotplugMonitorInterface* monitor) const;
  };
  using Monitor = std::unique_ptr<usbkit::UsbHotplugMonitorInterface, MonitorRelease>;

  void stopMonitorsLocked();

  const int32_t familyId_;
  std::vector<DeviceEntry> entries_;
  // Guards the monitors; the listener, called inside service() while it is
  // held, only touches the atomic counter.
  mutable std::mutex pnpLock_;
  std::vector<Monitor> monitors_;
  std::unique_ptr<PnpListener> pnpListener_;
  std::atomic<uint32_t> pnpChangeCount_{0};
};

}  // namespace korsdk
