/*
 * Implements an opened device: it reads descriptors, passes on control requests, reports speed,
 * resets, and makes interface objects. Descriptor reads go to the device itself through
 * controlRequest, which serialises them on the shared handle, and the replies are checked before
 * they are used. The interface check and the speed query ask libusb about the libusb_device
 * instead. Interfaces made here share the handle, so they can outlive the device object.
 */
#include "usbdevice.h"

#include <cstring>
#include <vector>

#include "kittrace.h"
#include "statusmap.h"
#include "usbinterface.h"

namespace usbkit {

namespace {

// Standard requests for descriptors: device to host, GET_DESCRIPTOR.
constexpr uint8_t kGetDescriptorRequestType = 0x80;
constexpr uint8_t kGetDescriptor = 6;
constexpr uint8_t kDeviceDescriptorType = 1;
constexpr uint8_t kConfigurationDescriptorType = 2;
constexpr uint8_t kStringDescriptorType = 3;
// Descriptor requests are answered by the device's firmware at once; this is
// the limit a device that stopped answering gets.
constexpr uint32_t kDescriptorTimeoutMs = 5000;
// Larger than the longest string descriptor, since bLength is one byte and cannot exceed 255.
constexpr uint16_t kStringRequestLength = 256;

// GET_DESCRIPTOR carries the type in the high byte of wValue and the index in the low byte: string
// descriptor 2 gives 3 << 8 | 2 = 0x0302. The language ID matters for strings and is 0 for the
// others.
UsbSetupPacket descriptorRequest(uint8_t type, uint8_t index, uint16_t languageId, uint16_t length) {
  return UsbSetupPacket{kGetDescriptorRequestType, kGetDescriptor, static_cast<uint16_t>(type << 8 | index),
                        languageId, length};
}

}  // namespace

// Takes its own reference on usbDevice, so the caller may free the device list the pointer came
// from.
UsbDevice::UsbDevice(std::shared_ptr<DeviceHandle> device, libusb_device* usbDevice)
    : device_(std::move(device)), usbDevice_(libusb_ref_device(usbDevice)) {}

UsbDevice::~UsbDevice() { libusb_unref_device(usbDevice_); }

// The object must come from new, and the pointer is dead after this call.
void UsbDevice::release() { delete this; }

Status UsbDevice::instanceId(UsbInstanceId* identity) {
  if (identity == nullptr) {
    return kInvalidParameter;
  }
  *identity = device_->identity();
  return kOk;
}

Status UsbDevice::getDeviceDescriptor(uint8_t descriptor[18]) {
  uint8_t bytes[18] = {};
  uint32_t received = 0;
  const Status status = controlRequest(*device_, descriptorRequest(kDeviceDescriptorType, 0, 0, sizeof(bytes)), bytes,
                                       kDescriptorTimeoutMs, &received);
  if (status != kOk) {
    return status;
  }
  // A short reply, or one whose own length or type byte disagrees, is refused before anything is
  // copied, so descriptor is written only on success.
  if (received != sizeof(bytes) || bytes[0] != sizeof(bytes) || bytes[1] != kDeviceDescriptorType) {
    kitTrace(kTraceError, "usbkit::UsbDevice::getDeviceDescriptor", "{} bytes, bLength={}", received, bytes[0]);
    return kInvalidDescriptor;
  }
  std::memcpy(descriptor, bytes, sizeof(bytes));
  return kOk;
}

// Works in two steps: the 9-byte header gives the total size, then a second request fetches
// everything. A caller can pass capacity 0 with a null buffer to learn the size from *length and
// call again.
Status UsbDevice::getConfigurationDescriptor(uint8_t* buffer, uint32_t capacity, uint32_t* length) {
  if (length == nullptr || (buffer == nullptr && capacity != 0)) {
    return kInvalidParameter;
  }
  constexpr std::string_view kFunction = "usbkit::UsbDevice::getConfigurationDescriptor";
  uint8_t header[9] = {};
  uint32_t received = 0;
  Status status = controlRequest(*device_, descriptorRequest(kConfigurationDescriptorType, 0, 0, sizeof(header)),
                                 header, kDescriptorTimeoutMs, &received);
  if (status != kOk) {
    return status;
  }
  if (received != sizeof(header) || header[1] != kConfigurationDescriptorType) {
    kitTrace(kTraceError, kFunction, "configuration header: {} bytes, type {}", received, header[1]);
    return kInvalidDescriptor;
  }
  // wTotalLength is little-endian: bytes 0x20 and 0x01 give 0x0120, or 288. It covers the header
  // as well, so a value below 9 is refused.
  const uint16_t totalLength = static_cast<uint16_t>(header[2] | header[3] << 8);
  if (totalLength < sizeof(header)) {
    kitTrace(kTraceError, kFunction, "wTotalLength={} too short", totalLength);
    return kInvalidDescriptor;
  }
  *length = totalLength;
  // *length is already set here, so kBufferTooSmall tells the caller how much room is needed.
  if (capacity < totalLength) {
    return kBufferTooSmall;
  }
  status = controlRequest(*device_, descriptorRequest(kConfigurationDescriptorType, 0, 0, totalLength), buffer,
                          kDescriptorTimeoutMs, &received);
  if (status != kOk) {
    return status;
  }
  // The device may answer with less than it announced; a partial configuration is reported as
  // invalid even though buffer has been written to.
  if (received != totalLength) {
    kitTrace(kTraceError, kFunction, "{} of wTotalLength={} bytes received", received, totalLength);
    return kInvalidDescriptor;
  }
  return kOk;
}

// Capacity and *items count UTF-16 units, not bytes, and no terminating null is added.
Status UsbDevice::getStringDescriptor(uint8_t index, uint16_t languageId, char16_t* buffer, uint32_t capacity,
                                      uint32_t* items) {
  if (items == nullptr || (buffer == nullptr && capacity != 0)) {
    return kInvalidParameter;
  }
  *items = 0;
  constexpr std::string_view kFunction = "usbkit::UsbDevice::getStringDescriptor";
  uint8_t bytes[kStringRequestLength] = {};
  uint32_t received = 0;
  const Status status =
      controlRequest(*device_, descriptorRequest(kStringDescriptorType, index, languageId, kStringRequestLength),
                     bytes, kDescriptorTimeoutMs, &received);
  if (status != kOk) {
    return status;
  }
  // The first two bytes are length and type, and bLength must equal what arrived. This keeps the
  // count below from wrapping under zero and the copy loop inside the received bytes.
  if (received < 2 || bytes[0] != received) {
    kitTrace(kTraceError, kFunction, "string {}: {} bytes, bLength={}", index, received, received > 0 ? bytes[0] : 0);
    return kInvalidDescriptor;
  }
  if (bytes[0] % 2 != 0) {
    kitTrace(kTraceWarning, kFunction, "uneven bLength {}", bytes[0]);
  }
  // Takes off the two header bytes: bLength 10 gives 10 / 2 - 1 = 4 units. An uneven 11 also gives
  // 4, and the last byte is ignored.
  const uint32_t count = bytes[0] / 2 - 1;
  if (capacity < count) {
    *items = count;
    return kBufferTooSmall;
  }
  for (uint32_t i = 0; i < count; ++i) {
    buffer[i] = static_cast<char16_t>(bytes[2 + 2 * i] | bytes[3 + 2 * i] << 8);
  }
  *items = count;
  return kOk;
}

Status UsbDevice::controlTransfer(const UsbSetupPacket& setup, uint8_t* data, uint32_t timeoutMs,
                                  uint32_t* transferred) {
  return controlRequest(*device_, setup, data, timeoutMs, transferred);
}

// Only checks that the interface exists in the first configuration and wraps it; nothing is
// claimed until the caller asks the new object to. The caller ends that object with release().
Status UsbDevice::openInterface(uint8_t interfaceNumber, UsbInterfaceInterface** usbInterface) {
  if (usbInterface == nullptr) {
    return kInvalidParameter;
  }
  libusb_config_descriptor* config = nullptr;
  const int result = libusb_get_config_descriptor(usbDevice_, 0, &config);
  if (result != LIBUSB_SUCCESS) {
    return statusFromLibusbError(result);
  }
  bool present = false;
  // Interfaces are matched by bInterfaceNumber, not by position in the array, because a device's
  // interface numbers need not be consecutive.
  for (int i = 0; i < config->bNumInterfaces && !present; ++i) {
    present = config->interface[i].num_altsetting > 0 &&
              config->interface[i].altsetting[0].bInterfaceNumber == interfaceNumber;
  }
  libusb_free_config_descriptor(config);
  if (!present) {
    kitTrace(kTraceError, "usbkit::UsbDevice::openInterface", "no interface {}", interfaceNumber);
    return kNotAvailable;
  }
  *usbInterface = new UsbInterface(device_, interfaceNumber);
  return kOk;
}

Status UsbDevice::querySpeed(UsbSpeed* speed) {
  if (speed == nullptr) {
    return kInvalidParameter;
  }
  switch (libusb_get_device_speed(usbDevice_)) {
    case LIBUSB_SPEED_LOW:
      *speed = UsbSpeed::kLow;
      return kOk;
    case LIBUSB_SPEED_FULL:
      *speed = UsbSpeed::kFull;
      return kOk;
    case LIBUSB_SPEED_HIGH:
      *speed = UsbSpeed::kHigh;
      return kOk;
    // Both SuperSpeed rates are reported as kSuper.
    case LIBUSB_SPEED_SUPER:
    case LIBUSB_SPEED_SUPER_PLUS:
      *speed = UsbSpeed::kSuper;
      return kOk;
    // The speed is written even though the call fails, so the caller finds kUnknown rather than an
    // old value.
    default:
      *speed = UsbSpeed::kUnknown;
      return kNotAvailable;
  }
}

// The reset acts on the shared handle, so it also affects the interfaces opened from this device.
Status UsbDevice::resetDevice() {
  const int result = libusb_reset_device(device_->handle());
  // NOT_FOUND: the device re-enumerated and this handle no longer reaches it.
  return result == LIBUSB_ERROR_NOT_FOUND ? kDeviceGone : statusFromLibusbError(result);
}

}  // namespace usbkit
