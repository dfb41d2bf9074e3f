/*
 * Keeps the simulated USB devices and lets tests plug them, feed them input, inject faults and
 * steer time. All state hangs on one Bus object guarded by its mutex: the public functions lock
 * it, look a device up by handle and change it, while helpers named Locked expect the caller to
 * hold the lock. Input passes through a per-device queue ordered by due time and is copied to the
 * open handles once the clock, real or virtual, reaches it. Changes that a waiting thread may need
 * to see end with a notification on the shared condition.
 */
#include "bus.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>

namespace SimBus {

Bus& Bus::instance() {
  static Bus bus;
  return bus;
}

// Throws for a handle that was not given out since the last reset(). unplug() leaves devices in
// the map, so the handle of an unplugged one still resolves and its written reports can be read
// afterwards.
std::shared_ptr<SimDevice> Bus::find(DeviceHandle handle) {
  auto found = devices.find(handle);
  if (found == devices.end())
    throw std::invalid_argument("simbus: no plugged device with handle " + std::to_string(handle));
  return found->second;
}

// Real time comes from the steady clock, so its origin is arbitrary and only differences mean
// anything.
int64_t Bus::nowLocked() const {
  if (virtualClock)
    return virtualNowMs;
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Virtual time moves forward only; a target at or before the present does nothing. Due input is
// handed over before the waiters wake, so they find it in place.
void Bus::advanceLocked(int64_t toMs) {
  if (!virtualClock || toMs <= virtualNowMs)
    return;
  virtualNowMs = toMs;
  for (auto& [handle, device] : devices)
    device->deliverDue(virtualNowMs);
  changed.notify_all();
}

// The queue is sorted by due time, so the front entry is the earliest.
std::optional<int64_t> Bus::nextDue(const SimDevice& device) {
  if (device.pending.empty())
    return std::nullopt;
  return device.pending.front().dueMs;
}

// A report longer than the device's input size is cut to it; a shorter one keeps its length.
void SimDevice::schedule(int64_t dueMs, Report report) {
  if (report.size() > spec.inputReportSize)
    report.resize(spec.inputReportSize);
  // upper_bound places a report behind those with the same due time, so equal times keep their
  // order: into 10, 20, 20 a new 20 goes last.
  auto at = std::upper_bound(pending.begin(), pending.end(), dueMs,
                             [](int64_t due, const PendingInput& input) { return due < input.dueMs; });
  pending.insert(at, PendingInput{dueMs, std::move(report)});
}

// Each open handle gets its own copy, two if repeatInput is set. With no handle open a due report
// is dropped, so a handle opened later does not see it.
bool SimDevice::deliverDue(int64_t nowMs) {
  bool delivered = false;
  while (!pending.empty() && pending.front().dueMs <= nowMs) {
    for (auto& open : handles) {
      open->input.push_back(pending.front().report);
      if (repeatInput)
        open->input.push_back(pending.front().report);
    }
    pending.pop_front();
    delivered = true;
  }
  return delivered;
}

// Runs with the bus lock held, so the sinks are called in the order of the events raised.
void Bus::raiseLocked(const SimEvent& event) {
  for (EventSink* sink : sinks)
    if (sink->accepts(event))
      sink->deliver(event);
}

namespace {

// A null devtype is recorded as absent through hasDevtype, which keeps it distinct from an empty
// string.
SimEvent makeEvent(const char* action, const char* subsystem, const char* devtype, std::string devnode = {}) {
  SimEvent event;
  event.action = action;
  event.subsystem = subsystem;
  event.hasDevtype = devtype != nullptr;
  if (devtype)
    event.devtype = devtype;
  event.devnode = std::move(devnode);
  return event;
}

// The node udev names for the USB device itself (bus 1, the handle as device number).
std::string usbDeviceNode(DeviceHandle handle) {
  // Three digits, wrapped at 1000: handle 7 ends in 007 and handle 1005 in 005.
  char node[32];
  std::snprintf(node, sizeof node, "/dev/bus/usb/001/%03d", handle % 1000);
  return node;
}

// The events of a device's arrival (USB device, then its hidraw node) or
// removal (the other way round); like udev's, they carry the device nodes.
void raiseDeviceEvents(Bus& bus, const std::vector<std::shared_ptr<SimDevice>>& interfaces, bool arrival) {
  // The group is the same for all interfaces of a device, so the USB node comes out alike on
  // arrival and removal whichever interface is first in the list.
  const std::string usbNode = usbDeviceNode(interfaces.front()->group);
  if (arrival) {
    bus.raiseLocked(makeEvent("add", "usb", "usb_device", usbNode));
    for (const auto& device : interfaces)
      bus.raiseLocked(makeEvent("add", "hidraw", nullptr, device->spec.path));
  } else {
    for (const auto& device : interfaces)
      bus.raiseLocked(makeEvent("remove", "hidraw", nullptr, device->spec.path));
    bus.raiseLocked(makeEvent("remove", "usb", "usb_device", usbNode));
  }
}

// Creates one SimDevice per interface, all in the group named by the first one's handle, which is
// how unplug() finds them again. An empty list throws before anything is changed.
std::vector<std::shared_ptr<SimDevice>> plugLocked(Bus& bus, const std::vector<DeviceSpec>& specs, Notify notify) {
  if (specs.empty())
    throw std::invalid_argument("simbus: a USB device needs at least one interface");
  std::vector<std::shared_ptr<SimDevice>> interfaces;
  for (const DeviceSpec& spec : specs) {
    auto device = std::make_shared<SimDevice>();
    device->handle = bus.nextHandle++;
    device->group = interfaces.empty() ? device->handle : interfaces.front()->handle;
    device->spec = spec;
    // Further interfaces take serial number and container id from the first, whatever their own
    // spec says, since they belong to one physical device.
    if (!interfaces.empty()) {
      device->spec.serialNumber = interfaces.front()->spec.serialNumber;
      device->spec.containerId = interfaces.front()->spec.containerId;
    }
    bus.devices.emplace(device->handle, device);
    interfaces.push_back(device);
  }
  // Events go out after all interfaces are in the map, so none is announced before its siblings
  // exist.
  if (notify == Notify::yes)
    raiseDeviceEvents(bus, interfaces, true);
  return interfaces;
}

}  // namespace

namespace {

// A report count item: one byte of data when it fits, else two.
void appendCount(std::vector<uint8_t>& descriptor, size_t count) {
  if (count <= 0xFF) {
    descriptor.insert(descriptor.end(), {0x95, uint8_t(count)});
  } else {
    descriptor.insert(descriptor.end(), {0x96, uint8_t(count), uint8_t(count >> 8)});
  }
}

}  // namespace

// Builds a descriptor with one input and one output report of plain bytes. The logical maximum 255
// needs the two-byte item, because a single FF would be read as the signed value -1. An output
// size of 65 gives a count of 64, and 0 stays 0 instead of wrapping around.
std::vector<uint8_t> vendorReportDescriptor(size_t inputReportSize, size_t outputReportSize) {
  std::vector<uint8_t> descriptor{0x06, 0x00, 0xFF,  // usage page: vendor
                                  0x09, 0x01,        // usage 1
                                  0xA1, 0x01,        // collection: application
                                  0x15, 0x00,        // logical minimum 0
                                  0x26, 0xFF, 0x00,  // logical maximum 255
                                  0x75, 0x08};       // report size: 8 bits
  appendCount(descriptor, inputReportSize);
  descriptor.insert(descriptor.end(), {0x09, 0x01, 0x81, 0x02});  // input (data, variable)
  // Without report ids, hidapi's report id byte is no part of the report.
  appendCount(descriptor, outputReportSize > 0 ? outputReportSize - 1 : 0);
  descriptor.insert(descriptor.end(), {0x09, 0x01, 0x91, 0x02, 0xC0});  // output (data, variable); end
  return descriptor;
}

// Devices are marked unplugged before the map lets go of them, since others may still share
// ownership and must see them as gone. No removal events are raised. Handle numbering, the open
// handle count, the initialised flag and the sinks carry on, so a handle from before the reset is
// not given out again.
void reset() {
  Bus& bus = Bus::instance();
  std::lock_guard lock(bus.mutex);
  for (auto& [handle, device] : bus.devices)
    device->plugged = false;
  bus.devices.clear();
  bus.enumerations = 0;
  bus.failingEnumerations = 0;
  bus.initCalls = 0;
  bus.enumerateHook = nullptr;
  bus.virtualClock = false;
  bus.changed.notify_all();
}

DeviceHandle plug(const DeviceSpec& spec, Notify notify) {
  Bus& bus = Bus::instance();
  std::lock_guard lock(bus.mutex);
  return plugLocked(bus, {spec}, notify).front()->handle;
}

// The handles come back in the order of the interfaces given, and the first also identifies the
// group.
std::vector<DeviceHandle> plugComposite(const std::vector<DeviceSpec>& interfaces, Notify notify) {
  Bus& bus = Bus::instance();
  std::lock_guard lock(bus.mutex);
  std::vector<DeviceHandle> handles;
  for (const auto& device : plugLocked(bus, interfaces, notify))
    handles.push_back(device->handle);
  return handles;
}

// Any interface's handle removes the whole device. A second call finds no plugged interface and
// returns without events.
void unplug(DeviceHandle handle, Notify notify) {
  Bus& bus = Bus::instance();
  std::lock_guard lock(bus.mutex);
  const DeviceHandle group = bus.find(handle)->group;
  std::vector<std::shared_ptr<SimDevice>> interfaces;
  for (auto& [other, device] : bus.devices)
    if (device->group == group && device->plugged)
      interfaces.push_back(device);
  if (interfaces.empty())
    return;
  // All interfaces go down together, and input not yet due is discarded; what was already
  // delivered to open handles is left there.
  for (auto& device : interfaces) {
    device->plugged = false;
    device->pending.clear();
  }
  bus.changed.notify_all();
  if (notify == Notify::yes)
    raiseDeviceEvents(bus, interfaces, false);
}

// Raises an event on its own, without a device node and without touching any device.
void raiseChange(const char* action, const char* subsystem, const char* devtype) {
  Bus& bus = Bus::instance();
  std::lock_guard lock(bus.mutex);
  bus.raiseLocked(makeEvent(action, subsystem, devtype));
}

void setResponder(DeviceHandle handle, WriteResponder responder) {
  Bus& bus = Bus::instance();
  std::lock_guard lock(bus.mutex);
  bus.find(handle)->responder = std::move(responder);
}

// Input for an unplugged device is ignored without an error. A negative delay counts as 0.
void queueInput(DeviceHandle handle, Report report, int64_t delayMs) {
  Bus& bus = Bus::instance();
  std::lock_guard lock(bus.mutex);
  auto device = bus.find(handle);
  if (!device->plugged)
    return;
  const int64_t now = bus.nowLocked();
  device->schedule(now + std::max<int64_t>(delayMs, 0), std::move(report));
  // Hands over a report without delay at once. Under the virtual clock a delayed one stays queued
  // until advanceClock() reaches its due time.
  device->deliverDue(now);
  bus.changed.notify_all();
}

void setReplyLatency(DeviceHandle handle, int64_t milliseconds) {
  Bus& bus = Bus::instance();
  std::lock_guard lock(bus.mutex);
  bus.find(handle)->replyLatencyMs = std::max<int64_t>(milliseconds, 0);
}

int64_t clockMs() {
  Bus& bus = Bus::instance();
  std::lock_guard lock(bus.mutex);
  return bus.nowLocked();
}

// Switching clocks empties the queues, because due times taken from one clock mean nothing on the
// other. Delivered input is kept.
void useVirtualClock(int64_t startMs) {
  Bus& bus = Bus::instance();
  std::lock_guard lock(bus.mutex);
  bus.virtualClock = true;
  bus.virtualNowMs = startMs;
  for (auto& [handle, device] : bus.devices)
    device->pending.clear();
  bus.changed.notify_all();
}

// Queued input carries virtual due times, so it is dropped here for the same reason as in
// useVirtualClock().
void useRealClock() {
  Bus& bus = Bus::instance();
  std::lock_guard lock(bus.mutex);
  bus.virtualClock = false;
  for (auto& [handle, device] : bus.devices)
    device->pending.clear();
  bus.changed.notify_all();
}

void advanceClock(int64_t milliseconds) {
  Bus& bus = Bus::instance();
  std::lock_guard lock(bus.mutex);
  if (!bus.virtualClock)
    throw std::logic_error("simbus: only virtual time can be advanced");
  // Negative steps count as 0 and leave the time unchanged. Reports due anywhere within the step
  // are delivered now, each device's own in order of due time.
  bus.advanceLocked(bus.virtualNowMs + std::max<int64_t>(milliseconds, 0));
}

void failRead(DeviceHandle handle, int nth) {
  Bus& bus = Bus::instance();
  std::lock_guard lock(bus.mutex);
  auto device = bus.find(handle);
  // The fault is stored under an absolute read number, counted from now: after 5 reads, nth 2
  // marks number 7. An nth below 1 means the next read. Several calls can mark several reads.
  device->readFaults.insert(device->reads + std::max(nth, 1));
}

void failWrite(DeviceHandle handle, int nth) {
  Bus& bus = Bus::instance();
  std::lock_guard lock(bus.mutex);
  auto device = bus.find(handle);
  // Uses the same map as shortenWrite(), where an empty value stands for failure and a number for
  // the length to keep. The later call wins if both name the same write.
  device->writeFaults[device->writes + std::max(nth, 1)] = std::nullopt;
}

void shortenWrite(DeviceHandle handle, int nth, size_t keep) {
  Bus& bus = Bus::instance();
  std::lock_guard lock(bus.mutex);
  auto device = bus.find(handle);
  device->writeFaults[device->writes + std::max(nth, 1)] = keep;
}

void failReadsFromWrite(DeviceHandle handle, int nth) {
  Bus& bus = Bus::instance();
  std::lock_guard lock(bus.mutex);
  auto device = bus.find(handle);
  // Stored as an absolute write number of at least 1, which leaves 0 free to mean that none is
  // set; failReads(handle, false) puts it back to 0.
  device->failReadsFromWrite = device->writes + std::max(nth, 1);
}

std::vector<Report> writtenReports(DeviceHandle handle) {
  Bus& bus = Bus::instance();
  std::lock_guard lock(bus.mutex);
  return bus.find(handle)->written;
}

// Turning failure off also cancels a pending failReadsFromWrite(). The notification wakes a read
// that is already waiting, so the change does not have to wait for its timeout.
void failReads(DeviceHandle handle, bool fail) {
  Bus& bus = Bus::instance();
  std::lock_guard lock(bus.mutex);
  auto device = bus.find(handle);
  device->failReads = fail;
  if (!fail)
    device->failReadsFromWrite = 0;
  bus.changed.notify_all();
}

void failWrites(DeviceHandle handle, bool fail) {
  Bus& bus = Bus::instance();
  std::lock_guard lock(bus.mutex);
  bus.find(handle)->failWrites = fail;
}

void failOpen(DeviceHandle handle, bool fail) {
  Bus& bus = Bus::instance();
  std::lock_guard lock(bus.mutex);
  bus.find(handle)->failOpen = fail;
}

void dropDeviceInfo(DeviceHandle handle, bool drop) {
  Bus& bus = Bus::instance();
  std::lock_guard lock(bus.mutex);
  bus.find(handle)->dropInfo = drop;
}

void repeatInput(DeviceHandle handle, bool repeat) {
  Bus& bus = Bus::instance();
  std::lock_guard lock(bus.mutex);
  bus.find(handle)->repeatInput = repeat;
}

void refuseShortWrites(DeviceHandle handle, bool refuse) {
  Bus& bus = Bus::instance();
  std::lock_guard lock(bus.mutex);
  bus.find(handle)->refuseShortWrites = refuse;
}

// Sets the count outright instead of adding to it, so 0 cancels what is left; reset() does the
// same.
void failEnumerations(int count) {
  Bus& bus = Bus::instance();
  std::lock_guard lock(bus.mutex);
  bus.failingEnumerations = count;
}

void setEnumerateHook(std::function<void()> hook) {
  Bus& bus = Bus::instance();
  std::lock_guard lock(bus.mutex);
  bus.enumerateHook = std::move(hook);
}

int enumerationCount() {
  Bus& bus = Bus::instance();
  std::lock_guard lock(bus.mutex);
  return bus.enumerations;
}

// Not cleared by reset(), so a handle left open by one test still shows in the next.
int openHandleCount() {
  Bus& bus = Bus::instance();
  std::lock_guard lock(bus.mutex);
  return bus.openHandles;
}

bool hidInitialised() {
  Bus& bus = Bus::instance();
  std::lock_guard lock(bus.mutex);
  return bus.initialised;
}

// reset() sets this count back to 0 but leaves the flag behind hidInitialised() alone, so the two
// can differ after it.
int hidInitCalls() {
  Bus& bus = Bus::instance();
  std::lock_guard lock(bus.mutex);
  return bus.initCalls;
}

int lastReadTimeout(DeviceHandle handle) {
  Bus& bus = Bus::instance();
  std::lock_guard lock(bus.mutex);
  return bus.find(handle)->lastReadTimeout;
}

}  // namespace SimBus
