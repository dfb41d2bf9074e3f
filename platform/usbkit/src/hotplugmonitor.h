#pragma once

#include <libusb.h>

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "usbcontext.h"
#include "usbkit/interfaces.h"

namespace usbkit {

// What the bus reported for one monitor, kept apart from the monitor so that
// a report arriving on the event thread while the monitor is released finds
// either a live queue or nothing.
class HotplugQueue {
 public:
  HotplugQueue(const DeviceFilter& filter, const InterfaceClass& interfaceClass, int eventDescriptor);
  ~HotplugQueue();
  HotplugQueue(const HotplugQueue&) = delete;
  HotplugQueue& operator=(const HotplugQueue&) = delete;

  int eventDescriptor() const { return eventDescriptor_; }

  // On the kit's event thread.
  void deviceArrived(libusb_device* device);
  void deviceLeft(libusb_device* device);

  struct Event {
    bool arrived = false;
    UsbInstanceId identity;
  };
  std::deque<Event> take();

 private:
  void push(bool arrived, const std::vector<UsbInstanceId>& identities);

  const DeviceFilter filter_;
  const InterfaceClass interfaceClass_;
  const int eventDescriptor_;
  std::mutex mutex_;
  std::deque<Event> events_;
  // What each arrived device was reported as, so that its removal names the
  // same interfaces even when the device can no longer be asked.
  std::map<libusb_device*, std::vector<UsbInstanceId>> arrived_;
};

class HotplugMonitor final : public UsbHotplugMonitorInterface {
 public:
  static Status create(UsbContext& context, const DeviceFilter& filter, const InterfaceClass& interfaceClass,
                       UsbHotplugListener* listener, HotplugMonitor** monitor);
  ~HotplugMonitor();

  void release() override { delete this; }
  int descriptor() override { return queue_->eventDescriptor(); }
  uint32_t service() override;

 private:
  HotplugMonitor(UsbContext& context, UsbHotplugListener* listener, std::shared_ptr<HotplugQueue> queue);

  UsbContext& context_;
  UsbHotplugListener* listener_;
  std::shared_ptr<HotplugQueue> queue_;
  intptr_t key_ = 0;
  libusb_hotplug_callback_handle handle_ = 0;
  bool registered_ = false;
  // Reports arrive on the event thread; it is joined only after the
  // callback is gone.
  std::unique_ptr<EventThreadUse> eventThread_;
};

}  // namespace usbkit
