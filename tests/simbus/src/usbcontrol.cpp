// The control functions of simbus/usb.h over the bus state.
#include <algorithm>
#include <stdexcept>

#include "usbbus.h"

namespace SimBus::Usb {

namespace {

// Holds the bus lock with everything that fell due done, so what a test
// observes is what a libusb user polling now would see.
struct Locked {
  // The declaration order of the members matters: the bus is bound first, then its mutex is taken,
  // and only then may advance() run, since it needs the lock. The mutex isn't recursive, so a
  // function holding a Locked must not call another function here that makes one.
  Locked() : bus(UsbBus::instance()), lock(bus.mutex) { bus.advance(); }
  UsbBus& bus;
  std::unique_lock<std::mutex> lock;
};

}  // namespace

// Detaches while the device records still exist, because clearing the map destroys them.
void reset() {
  Locked locked;
  for (auto& [id, device] : locked.bus.devices)
    locked.bus.detach(*device);
  locked.bus.devices.clear();
}

UsbDevice plug(UsbDeviceSpec spec, std::vector<std::shared_ptr<DeviceBehaviour>> behaviours) {
  Locked locked;
  return locked.bus.plug(std::move(spec), std::move(behaviours));
}

// The record stays in the map, so the id still works for replug(), transcript() and the other
// queries.
void unplug(UsbDevice device) {
  Locked locked;
  locked.bus.detach(locked.bus.find(device));
}

void replug(UsbDevice device) {
  Locked locked;
  PhysicalDevice& physical = locked.bus.find(device);
  if (physical.attached)
    throw std::invalid_argument("simbus: the device is plugged already");
  // Unplugged devices may share a bus and port path; only an attached one blocks it. The device
  // itself never matches, having just been found detached.
  for (const auto& [id, other] : locked.bus.devices)
    if (other->attached && other->spec.busNumber == physical.spec.busNumber &&
        other->spec.portPath == physical.spec.portPath)
      throw std::invalid_argument("simbus: another device is plugged at that bus and port path");
  locked.bus.attach(physical);
}

void reenumerate(UsbDevice device, UsbDeviceSpec spec, int delayMs) {
  Locked locked;
  PhysicalDevice& physical = locked.bus.find(device);
  if (!physical.attached)
    throw std::invalid_argument("simbus: the device is not plugged");
  // The generation ties the request to the current stay on the bus. A negative delay counts as 0,
  // so -5 is due at once.
  locked.bus.scheduleReenumeration(UsbBus::Reenumeration{Clock::now() + std::chrono::milliseconds(std::max(delayMs, 0)),
                                                         device, physical.generation, std::move(spec)});
  // Locked advanced the bus before this entry existed; a second pass lets a zero delay take effect
  // before returning.
  locked.bus.advance();
}

bool plugged(UsbDevice device) {
  Locked locked;
  return locked.bus.find(device).attached;
}

UsbDeviceSpec spec(UsbDevice device) {
  Locked locked;
  return locked.bus.find(device).spec;
}

// idProduct sits little-endian at offsets 10 and 11, so 0x34 0x12 reads as 0x1234. The descriptor
// must have at least 12 bytes.
uint16_t productId(UsbDevice device) {
  Locked locked;
  const Bytes& descriptor = locked.bus.find(device).spec.deviceDescriptor;
  return static_cast<uint16_t>(descriptor[10] | (descriptor[11] << 8));
}

uint8_t address(UsbDevice device) {
  Locked locked;
  return locked.bus.find(device).address;
}

void sendIn(UsbDevice device, uint8_t endpoint, const Bytes& message, int delayMs, bool zeroLengthPacket) {
  Locked locked;
  PhysicalDevice& physical = locked.bus.find(device);
  // Bit 7 marks the IN direction: 0x81 can pass, 0x02 can't. An endpoint found only in an
  // unselected alternate setting is refused too.
  if (!physical.endpoints.count(endpoint) || !(endpoint & 0x80))
    throw std::invalid_argument("simbus: no such IN endpoint in the device's current settings");
  locked.bus.send(physical, endpoint, message, delayMs, zeroLengthPacket);
}

void stallEndpoint(UsbDevice device, uint8_t endpoint) {
  Locked locked;
  locked.bus.halt(locked.bus.find(device), endpoint);
}

void addFault(UsbDevice device, Fault fault) {
  Locked locked;
  locked.bus.find(device).faults.push_back(fault);
}

void clearFaults(UsbDevice device) {
  Locked locked;
  locked.bus.find(device).faults.clear();
}

void setOpenError(UsbDevice device, int libusbError) {
  Locked locked;
  locked.bus.find(device).openError = libusbError;
}

// Returns a copy, made while the lock is held, so later traffic doesn't change what the caller
// has.
std::vector<TranscriptEntry> transcript(UsbDevice device) {
  Locked locked;
  return locked.bus.find(device).transcript;
}

void clearTranscript(UsbDevice device) {
  Locked locked;
  locked.bus.find(device).transcript.clear();
}

EndpointCounts endpointCounts(UsbDevice device, uint8_t endpoint) {
  Locked locked;
  PhysicalDevice& physical = locked.bus.find(device);
  // Looked up with find() so that asking about an unused endpoint yields zero counts without
  // adding an entry.
  auto found = physical.counts.find(endpoint);
  return found == physical.counts.end() ? EndpointCounts{} : found->second;
}

int resetCount(UsbDevice device) {
  Locked locked;
  return locked.bus.find(device).resets;
}

// Transfers already due were completed by Locked, so they no longer count.
int pendingTransfers(UsbDevice device) {
  Locked locked;
  return static_cast<int>(locked.bus.find(device).pending.size());
}

int openHandles(UsbDevice device) {
  Locked locked;
  return locked.bus.find(device).openHandles;
}

bool claimed(UsbDevice device, uint8_t interfaceNumber) {
  Locked locked;
  return locked.bus.find(device).claims.count(interfaceNumber) != 0;
}

uint8_t alternateSetting(UsbDevice device, uint8_t interfaceNumber) {
  Locked locked;
  PhysicalDevice& physical = locked.bus.find(device);
  auto found = physical.altSettings.find(interfaceNumber);
  // 0 also stands for an interface with no recorded setting, so it doesn't prove that the
  // interface exists.
  return found == physical.altSettings.end() ? 0 : found->second;
}

int contexts() {
  Locked locked;
  return locked.bus.contexts;
}

}  // namespace SimBus::Usb
