#include "bus.h"

#include <cstdio>
#include <stdexcept>

namespace SimBus {

Bus& Bus::instance() {
  static Bus bus;
  return bus;
}

std::shared_ptr<SimDevice> Bus::find(DeviceHandle handle) {
  auto found = devices.find(handle);
  if (found == devices.end())
    throw std::invalid_argument("simbus: no plugged device with handle " + std::to_string(handle));
  return found->second;
}

void Bus::raiseLocked(const SimEvent& event) {
  for (EventSink* sink : sinks)
    if (sink->accepts(event))
      sink->deliver(event);
}

namespace {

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
  char node[32];
  std::snprintf(node, sizeof node, "/dev/bus/usb/001/%03d", handle % 1000);
  return node;
}

// The events of a device's arrival (USB device, then its hidraw node) or
// removal (the other way round); like udev's, they carry the device nodes.
void raiseDeviceEvents(Bus& bus, const SimDevice& device, bool arrival) {
  if (arrival) {
    bus.raiseLocked(makeEvent("add", "usb", "usb_device", usbDeviceNode(device.handle)));
    bus.raiseLocked(makeEvent("add", "hidraw", nullptr, device.spec.path));
  } else {
    bus.raiseLocked(makeEvent("remove", "hidraw", nullptr, device.spec.path));
    bus.raiseLocked(makeEvent("remove", "usb", "usb_device", usbDeviceNode(device.handle)));
  }
}

}  // namespace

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
  bus.changed.notify_all();
}

DeviceHandle plug(const DeviceSpec& spec, Notify notify) {
  Bus& bus = Bus::instance();
  std::lock_guard lock(bus.mutex);
  auto device = std::make_shared<SimDevice>();
  device->handle = bus.nextHandle++;
  device->spec = spec;
  bus.devices.emplace(device->handle, device);
  if (notify == Notify::yes)
    raiseDeviceEvents(bus, *device, true);
  return device->handle;
}

void unplug(DeviceHandle handle, Notify notify) {
  Bus& bus = Bus::instance();
  std::lock_guard lock(bus.mutex);
  auto device = bus.find(handle);
  device->plugged = false;
  bus.changed.notify_all();
  if (notify == Notify::yes)
    raiseDeviceEvents(bus, *device, false);
}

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

void queueInput(DeviceHandle handle, Report report) {
  Bus& bus = Bus::instance();
  std::lock_guard lock(bus.mutex);
  bus.find(handle)->input.push_back(std::move(report));
  bus.changed.notify_all();
}

std::vector<Report> writtenReports(DeviceHandle handle) {
  Bus& bus = Bus::instance();
  std::lock_guard lock(bus.mutex);
  return bus.find(handle)->written;
}

void failReads(DeviceHandle handle, bool fail) {
  Bus& bus = Bus::instance();
  std::lock_guard lock(bus.mutex);
  bus.find(handle)->failReads = fail;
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
