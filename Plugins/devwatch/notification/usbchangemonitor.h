// USB arrivals and removals from a udev monitor, serviced by the caller's
// main loop: the monitor creates no thread. Its descriptor stays the same
// from construction to destruction, whether or not it is watching, so a
// loop registers it once.
#pragma once

#include <functional>
#include <string>

struct udev;
struct udev_monitor;

namespace DevWatch {

// One arrival or removal as udev reports it.
struct UsbChange {
  bool removal = false;
  // The node the event names ("/dev/hidraw3" for a hidraw node, the hidapi
  // path of that HID interface); empty when udev gives none.
  std::string deviceNode;
};

class UsbChangeMonitor {
 public:
  UsbChangeMonitor();
  ~UsbChangeMonitor();
  UsbChangeMonitor(const UsbChangeMonitor&) = delete;
  UsbChangeMonitor& operator=(const UsbChangeMonitor&) = delete;

  // Watches USB devices and hidraw nodes (a HID device shows in hidapi's
  // enumeration once its hidraw node exists, which may be after the USB
  // device's own event). False when udev refuses; then nothing is reported.
  bool start();
  void stop();
  bool watching() const { return monitor_ != nullptr; }

  // Polls readable while changes wait to be serviced; -1 when no descriptor
  // could be made.
  int descriptor() const { return epoll_; }

  // Reads every waiting event and calls change once per arrival or removal,
  // in the order udev sent them; answers how many it called.
  int service(const std::function<void(const UsbChange&)>& change);

 private:
  int epoll_ = -1;
  udev* udev_ = nullptr;
  udev_monitor* monitor_ = nullptr;
};

}  // namespace DevWatch
