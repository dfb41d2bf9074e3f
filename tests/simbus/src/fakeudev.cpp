// The udev face of the simulated bus: just the monitor calls of libudev.so.1.
// A monitor's descriptor is the read end of a pipe holding one byte per
// queued event, so it polls readable exactly while events are waiting.
#include <fcntl.h>
#include <libudev.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "bus.h"

struct udev {
  // The creator owns this first reference; a monitor made from the context takes another.
  int references = 1;
};

struct udev_device {
  int references = 1;
  // The device holds its own event, and the strings handed out by the getters below point into it,
  // so they end with the last unref.
  SimBus::SimEvent event;
};

struct udev_monitor final : SimBus::EventSink {
  int references = 1;
  struct udev* context = nullptr;
  int pipe[2] = {-1, -1};
  bool enabled = false;
  std::vector<std::pair<std::string, std::string>> filters;  // subsystem, devtype (empty: any)
  std::deque<SimBus::SimEvent> queue;                          // guarded by the bus mutex

  // Filters are alternatives: one match is enough, and an empty list lets everything through. With
  // the single filter "usb" and "usb_device", a "usb" event without a devtype is refused; had the
  // filter's devtype been empty, it would pass.
  bool accepts(const SimBus::SimEvent& event) const override {
    if (filters.empty())
      return true;
    for (const auto& [subsystem, devtype] : filters)
      if (subsystem == event.subsystem && (devtype.empty() || (event.hasDevtype && devtype == event.devtype)))
        return true;
    return false;
  }

  // Puts one byte into the pipe for the event it queues; udev_monitor_receive_device takes both
  // out together, which keeps polling in step with the queue.
  void deliver(const SimBus::SimEvent& event) override {
    queue.push_back(event);
    char byte = 1;
    (void)!::write(pipe[1], &byte, 1);
  }
};

extern "C" {

struct udev* udev_new(void) { return new udev; }

struct udev* udev_ref(struct udev* context) {
  if (context)
    ++context->references;
  return context;
}

struct udev* udev_unref(struct udev* context) {
  if (context && --context->references == 0)
    delete context;
  return nullptr;
}

struct udev_monitor* udev_monitor_new_from_netlink(struct udev* context, const char* name) {
  if (!context || !name || std::string(name) != "udev")
    return nullptr;
  auto* monitor = new udev_monitor;
  // Non-blocking, because udev_monitor_receive_device reads while it holds the bus mutex and must
  // not wait there.
  if (::pipe2(monitor->pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    delete monitor;
    return nullptr;
  }
  // The monitor keeps its own reference, so the caller may drop the context first.
  monitor->context = udev_ref(context);
  return monitor;
}

int udev_monitor_filter_add_match_subsystem_devtype(struct udev_monitor* monitor, const char* subsystem,
                                                    const char* devtype) {
  if (!monitor || !subsystem)
    return -EINVAL;
  SimBus::Bus& bus = SimBus::Bus::instance();
  std::lock_guard lock(bus.mutex);
  monitor->filters.emplace_back(subsystem, devtype ? devtype : "");
  return 0;
}

int udev_monitor_enable_receiving(struct udev_monitor* monitor) {
  if (!monitor)
    return -EINVAL;
  SimBus::Bus& bus = SimBus::Bus::instance();
  std::lock_guard lock(bus.mutex);
  // A repeated call must not register the sink again, or the bus would list this monitor twice and
  // could queue one event two times.
  if (!monitor->enabled) {
    monitor->enabled = true;
    bus.sinks.push_back(monitor);
  }
  return 0;
}

int udev_monitor_get_fd(struct udev_monitor* monitor) { return monitor ? monitor->pipe[0] : -EINVAL; }

// The caller owns the returned device and gives it back with udev_device_unref. When nothing is
// queued the result is null and errno is EAGAIN.
struct udev_device* udev_monitor_receive_device(struct udev_monitor* monitor) {
  if (!monitor)
    return nullptr;
  SimBus::Bus& bus = SimBus::Bus::instance();
  std::lock_guard lock(bus.mutex);
  char byte;
  if (monitor->queue.empty() || ::read(monitor->pipe[0], &byte, 1) != 1) {
    errno = EAGAIN;
    return nullptr;
  }
  auto* device = new udev_device;
  device->event = std::move(monitor->queue.front());
  monitor->queue.pop_front();
  return device;
}

struct udev_monitor* udev_monitor_unref(struct udev_monitor* monitor) {
  if (!monitor || --monitor->references > 0)
    return nullptr;
  {
    SimBus::Bus& bus = SimBus::Bus::instance();
    std::lock_guard lock(bus.mutex);
    // The monitor leaves the list under the mutex and before its pipe closes, so a delivery made
    // under that mutex cannot write to a closed descriptor or a deleted monitor.
    std::erase(bus.sinks, static_cast<SimBus::EventSink*>(monitor));
  }
  ::close(monitor->pipe[0]);
  ::close(monitor->pipe[1]);
  udev_unref(monitor->context);
  delete monitor;
  return nullptr;
}

const char* udev_device_get_action(struct udev_device* device) {
  return device ? device->event.action.c_str() : nullptr;
}

const char* udev_device_get_subsystem(struct udev_device* device) {
  return device ? device->event.subsystem.c_str() : nullptr;
}

const char* udev_device_get_devtype(struct udev_device* device) {
  return device && device->event.hasDevtype ? device->event.devtype.c_str() : nullptr;
}

const char* udev_device_get_devnode(struct udev_device* device) {
  // An event without a device node carries an empty string, which the caller sees as null.
  return device && !device->event.devnode.empty() ? device->event.devnode.c_str() : nullptr;
}

struct udev_device* udev_device_unref(struct udev_device* device) {
  if (device && --device->references == 0)
    delete device;
  return nullptr;
}

}  // extern "C"
