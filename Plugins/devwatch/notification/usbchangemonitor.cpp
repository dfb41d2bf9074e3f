/*
 * Turns udev events for USB devices and hidraw nodes into UsbChange calls on the caller's thread.
 * The epoll descriptor made in the constructor wraps the udev monitor's socket: start() adds the
 * socket and stop() takes it out, so the caller polls one number across restarts.
 */
#include "devwatch/notification/usbchangemonitor.h"

#include <libudev.h>
#include <sys/epoll.h>
#include <unistd.h>

#include <cstring>

namespace DevWatch {

UsbChangeMonitor::UsbChangeMonitor() : epoll_(::epoll_create1(EPOLL_CLOEXEC)) {}

UsbChangeMonitor::~UsbChangeMonitor() {
  stop();
  if (epoll_ >= 0)
    ::close(epoll_);
}

bool UsbChangeMonitor::start() {
  if (monitor_)
    return true;
  if (epoll_ < 0)
    return false;
  udev_ = udev_new();
  if (!udev_)
    return false;
  monitor_ = udev_monitor_new_from_netlink(udev_, "udev");
  // Filters go in before receiving is enabled, so no unfiltered event gets queued.
  bool ready = monitor_ && udev_monitor_filter_add_match_subsystem_devtype(monitor_, "usb", "usb_device") >= 0 &&
               udev_monitor_filter_add_match_subsystem_devtype(monitor_, "hidraw", nullptr) >= 0 &&
               udev_monitor_enable_receiving(monitor_) >= 0;
  if (ready) {
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = udev_monitor_get_fd(monitor_);
    ready = event.data.fd >= 0 && ::epoll_ctl(epoll_, EPOLL_CTL_ADD, event.data.fd, &event) == 0;
  }
  // stop() copes with a half-built state, so any failed step ends with both pointers null and
  // start() can be tried again.
  if (!ready)
    stop();
  return ready;
}

void UsbChangeMonitor::stop() {
  if (monitor_) {
    // The socket leaves the epoll set while it is still open, since dropping the monitor closes
    // it.
    int fd = udev_monitor_get_fd(monitor_);
    if (fd >= 0)
      ::epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
    udev_monitor_unref(monitor_);
    monitor_ = nullptr;
  }
  if (udev_) {
    udev_unref(udev_);
    udev_ = nullptr;
  }
}

int UsbChangeMonitor::service(const std::function<void(const UsbChange&)>& change) {
  int changes = 0;
  // monitor_ is tested again each round because the handler may have called stop().
  while (monitor_) {
    udev_device* device = udev_monitor_receive_device(monitor_);
    if (!device)
      break;
    const char* action = udev_device_get_action(device);
    const bool added = action && std::strcmp(action, "add") == 0;
    const bool removed = action && std::strcmp(action, "remove") == 0;
    UsbChange event;
    event.removal = removed;
    if (const char* node = udev_device_get_devnode(device))
      event.deviceNode = node;
    // The node's text has been copied by now, so the device can go before the handler runs.
    udev_device_unref(device);
    if (added || removed) {
      ++changes;
      // The callee may stop the monitor (its last observer went away).
      change(event);
    }
  }
  return changes;
}

}  // namespace DevWatch
