/*
 * Carries device arrivals and removals from libusb's callback to a listener on another thread. The
 * callback looks up the monitor's queue by key, and the queue turns the device into identities,
 * stores one event for each and signals an eventfd. The monitor's owner waits on that descriptor
 * and calls service, which empties the queue and calls the listener on the owner's own thread.
 * queuesMutex guards the key table, while each queue has its own mutex for its events and its
 * record of arrived devices.
 */
#include "hotplugmonitor.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>

#include "identity.h"
#include "kittrace.h"
#include "statusmap.h"
#include "usbcontext.h"

namespace usbkit {

namespace {

// The live queues by key: libusb gets the key, never a pointer, so a report
// for a monitor released meanwhile finds nothing. Never destroyed: a monitor
// held by another static object may be released after this file's statics
// would have ended, when the program exits.
std::mutex& queuesMutex() {
  static std::mutex* const mutex = new std::mutex;
  return *mutex;
}
std::map<intptr_t, std::shared_ptr<HotplugQueue>>& queues() {
  static auto* const map = new std::map<intptr_t, std::shared_ptr<HotplugQueue>>;
  return *map;
}
// Guarded by queuesMutex. Keys are not reused, so a late report for a released monitor cannot
// reach a newer one.
intptr_t gNextKey = 1;

int LIBUSB_CALL hotplugReported(libusb_context*, libusb_device* device, libusb_hotplug_event event, void* userData) {
  std::shared_ptr<HotplugQueue> queue;
  {
    std::lock_guard lock(queuesMutex());
    const auto found = queues().find(reinterpret_cast<intptr_t>(userData));
    if (found == queues().end()) {
      return 0;
    }
    // The copy keeps the queue and its descriptor alive once the table lock is dropped, even if
    // the monitor is released during the report.
    queue = found->second;
  }
  if (event == LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED) {
    queue->deviceArrived(device);
  } else if (event == LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT) {
    queue->deviceLeft(device);
  }
  return 0;  // stay registered
}

}  // namespace

HotplugQueue::HotplugQueue(const DeviceFilter& filter, const InterfaceClass& interfaceClass, int eventDescriptor)
    : filter_(filter), interfaceClass_(interfaceClass), eventDescriptor_(eventDescriptor) {}

// Runs when the last holder lets go, which may be a report still in progress rather than the
// monitor.
HotplugQueue::~HotplugQueue() { close(eventDescriptor_); }

// The device is examined before the lock is taken, so take does not wait for descriptor reads. A
// device with no matching interface leaves no event.
void HotplugQueue::deviceArrived(libusb_device* device) {
  const std::vector<UsbInstanceId> identities = matchingInterfaces(device, filter_, interfaceClass_);
  {
    std::lock_guard lock(mutex_);
    if (identities.empty()) {
      return;
    }
    arrived_[device] = identities;
  }
  push(true, identities);
}

void HotplugQueue::deviceLeft(libusb_device* device) {
  std::vector<UsbInstanceId> identities;
  {
    std::lock_guard lock(mutex_);
    const auto found = arrived_.find(device);
    if (found != arrived_.end()) {
      identities = std::move(found->second);
      // Erased because libusb may later use the same address for another device.
      arrived_.erase(found);
    }
  }
  if (identities.empty()) {
    // Present before the monitor started: libusb still holds its descriptors.
    identities = matchingInterfaces(device, filter_, interfaceClass_);
  }
  if (!identities.empty()) {
    push(false, identities);
  }
}

// Events are stored before the signal, so a woken reader finds them. A take between the two steps
// collects them early and leaves the descriptor readable with nothing queued; the next service
// then returns 0.
void HotplugQueue::push(bool arrived, const std::vector<UsbInstanceId>& identities) {
  {
    std::lock_guard lock(mutex_);
    for (const UsbInstanceId& identity : identities) {
      events_.push_back(Event{arrived, identity});
    }
  }
  const uint64_t one = 1;
  // The counter only saturates after 2^64 - 2 unserviced reports.
  [[maybe_unused]] const ssize_t written = write(eventDescriptor_, &one, sizeof(one));
}

std::deque<HotplugQueue::Event> HotplugQueue::take() {
  std::lock_guard lock(mutex_);
  // Drained under the lock, so a report pushed after it finds the descriptor
  // quiet and makes it readable again.
  uint64_t count = 0;
  // One read resets the whole counter, so three pushes need a single take. The descriptor is
  // non-blocking, so a read at zero returns at once.
  [[maybe_unused]] const ssize_t drained = read(eventDescriptor_, &count, sizeof(count));
  std::deque<Event> events;
  events.swap(events_);
  return events;
}

HotplugMonitor::HotplugMonitor(UsbContext& context, UsbHotplugListener* listener,
                               std::shared_ptr<HotplugQueue> queue)
    : context_(context), listener_(listener), queue_(std::move(queue)) {}

Status HotplugMonitor::create(UsbContext& context, const DeviceFilter& filter, const InterfaceClass& interfaceClass,
                              UsbHotplugListener* listener, HotplugMonitor** monitor) {
  constexpr std::string_view kFunction = "usbkit::CreateHotplugMonitor";
  if (context.context() == nullptr || libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG) == 0) {
    kitTrace(kTraceWarning, kFunction, "the USB bus reports no arrivals on this machine");
    return kNotSupported;
  }
  const int descriptor = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (descriptor < 0) {
    kitTrace(kTraceError, kFunction, "eventfd failed, errno={}", errno);
    return kNoMemory;
  }
  // The queue owns the descriptor from here on, so the failure path below does not close it.
  auto queue = std::make_shared<HotplugQueue>(filter, interfaceClass, descriptor);
  auto* made = new HotplugMonitor(context, listener, queue);
  {
    // The key must be in the table before the callback is registered, or a report arriving at once
    // would be dropped.
    std::lock_guard lock(queuesMutex());
    made->key_ = gNextKey++;
    queues()[made->key_] = queue;
  }
  // Without the enumerate flag, devices already plugged in are not announced; deviceLeft allows
  // for them.
  const int result = libusb_hotplug_register_callback(
      context.context(), LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED | LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT,
      LIBUSB_HOTPLUG_NO_FLAGS, LIBUSB_HOTPLUG_MATCH_ANY, LIBUSB_HOTPLUG_MATCH_ANY, LIBUSB_HOTPLUG_MATCH_ANY,
      &hotplugReported, reinterpret_cast<void*>(made->key_), &made->handle_);
  if (result != LIBUSB_SUCCESS) {
    kitTrace(kTraceError, kFunction, "register callback failed: {}", libusb_error_name(result));
    // registered_ is still false, so the destructor skips deregistration and only removes the key.
    made->release();
    return statusFromLibusbError(result);
  }
  made->registered_ = true;
  made->eventThread_ = std::make_unique<EventThreadUse>(context);
  *monitor = made;
  return kOk;
}

// The callback goes first, then the key; eventThread_, declared last, is the first member
// destroyed after this body.
HotplugMonitor::~HotplugMonitor() {
  if (registered_) {
    libusb_hotplug_deregister_callback(context_.context(), handle_);
  }
  std::lock_guard lock(queuesMutex());
  queues().erase(key_);
}

// take has already emptied the queue and dropped its lock, so listener calls do not hold up new
// reports.
uint32_t HotplugMonitor::service() {
  uint32_t delivered = 0;
  for (const HotplugQueue::Event& event : queue_->take()) {
    if (event.arrived) {
      listener_->deviceArrived(event.identity);
    } else {
      listener_->deviceRemoved(event.identity);
    }
    ++delivered;
  }
  return delivered;
}

}  // namespace usbkit
