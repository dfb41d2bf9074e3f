// The HID manager: observers with vendor and product id filters, USB change
// notification from the udev monitor, and the rescan that confirms a change
// by enumerating the watched HID devices.
//
// Everything runs on the main thread: the host's loop services the change
// watch's descriptor, the rescans arrive as posted "enumerate" messages.
#pragma once

#include <vector>

#include "devwatch/hid/hiddevicerecord.h"
#include "devwatch/manager/hidapidevicehub.h"
#include "devwatch/notification/usbchangemonitor.h"

namespace DevWatch {

class WindowsUsbHidManager final : public HidApiDeviceHub, public UsbHidChangeWatchInterface {
  QEL_DECLARE_CLASS(WindowsUsbHidManager)
 public:
  // Delay between a change and its rescan, and between rescans that found nothing new.
  static constexpr int32_t kRescanDelay = 10;
  // Rescans after a change notice that shows no change yet.
  static constexpr int64_t kChangeRetries = 3;
  // A failed enumeration whose retries are used up is tried again this much later.
  static constexpr int32_t kFailedRescanDelay = 1000;

  WindowsUsbHidManager();
  // Public: the library keeps its one manager as a static object. Clients
  // undo their observers and init before the library unloads.
  ~WindowsUsbHidManager() override;

  // The count is pinned: clients and script callers may retain and release
  // any face, but the library's one manager is a static and never freed
  // through its count.
  uint32_t retain() override { return 1; }
  uint32_t release() override { return 1; }

  void getValue(ValueRequest* request) override;
  int32_t addObserver(UsbHidObserverInterface* observer, HidDeviceFilter filter) override;
  int32_t removeObserver(UsbHidObserverInterface* observer) override;

  // IObserver: "enumerate" with the retries left.
  void notify(QEL::ISubject* subject, QEL::IMessage* message) override;

  // UsbHidChangeWatchInterface
  int32_t getDescriptor() override { return monitor.descriptor(); }
  int32_t service() override;

  bool isWatching() const { return monitor.watching(); }
  const std::vector<HidDeviceRecord>& getKnownDevices() const { return knownDevices; }

 private:
  struct ObserverEntry {
    UsbHidObserverInterface* observer;
    std::vector<HidIdPair> pairs;  // a copy: the caller's array may go away

    bool accepts(uint16_t vendorId, uint16_t productId) const;
  };

  void startWatching();
  void stopWatching();
  void deviceChanged(const UsbChange& change);
  // Known devices at the node that udev reports removed are told removed at
  // once: the rescan cannot see a quick unplug and replug at the same path.
  void forgetDevicesAt(const std::string& node);
  // At most one rescan is posted at a time; asking again while one is
  // pending only raises the retries it will run with (a notice that comes
  // while a failing enumeration waits for its slow retry waits with it).
  void scheduleRescan(int64_t retries, int32_t delay);
  void rescan(int64_t retries);
  // Tells every observer entry that accepts the device, in registration order.
  void tell(const HidDeviceRecord& device, bool added);

  UsbChangeMonitor monitor;
  std::vector<HidDeviceRecord> knownDevices;
  std::vector<ObserverEntry> observers;
  bool rescanPosted = false;
  int64_t postedRetries = 0;
};

}  // namespace DevWatch
