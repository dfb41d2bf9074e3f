/*
 * Describes USB devices by where they are plugged in and picks the interfaces that a filter lets
 * through. matchingInterfaces checks the ids, walks the interface settings of a configuration and
 * calls identityOf for each match; identityOf reads the port path and builds the texts and the
 * container id from it. parseDevicePath goes the other way, from a device path text to the bus,
 * ports and interface it names. The text format is thus shared by identityOf and parseDevicePath,
 * and a change to one needs the same change in the other.
 */
#include "identity.h"

#include <fmt/format.h>

#include <cstring>
#include <string>

#include "containerid.h"
#include "kittrace.h"

namespace usbkit {

namespace {

// Cuts the text to capacity - 1 bytes, 127 for the 128-byte fields, so the terminator fits. A
// capacity of 0 would wrap around and must not be passed.
void copyText(char* target, size_t capacity, const std::string& text) {
  const size_t length = std::min(text.size(), capacity - 1);
  std::memcpy(target, text.data(), length);
  target[length] = '\0';
}

// Bus 1 with ports 2 and 4 gives "1-2.4"; without ports only "1-" remains.
std::string portText(const PortPath& path) {
  std::string text = std::to_string(path.busNumber) + "-";
  for (uint8_t i = 0; i < path.portCount; ++i) {
    if (i > 0) {
      text += '.';
    }
    text += std::to_string(path.portNumbers[i]);
  }
  return text;
}

bool passesIds(const DeviceFilter& filter, uint16_t vendorId, uint16_t productId) {
  if (filter.idCount == 0) {
    return true;
  }
  // The second bound keeps the loop inside the array even if idCount is larger than the record
  // allows.
  for (uint32_t i = 0; i < filter.idCount && i < DeviceFilter::kMaxIds; ++i) {
    if (filter.ids[i].vendorId == vendorId && filter.ids[i].productId == productId) {
      return true;
    }
  }
  return false;
}

bool classMatches(const libusb_interface_descriptor& descriptor, const InterfaceClass& wanted) {
  // The descriptor's protocol is an unsigned byte, so the -1 of kAnyProtocol cannot collide with a
  // real one.
  return descriptor.bInterfaceClass == wanted.interfaceClass &&
         descriptor.bInterfaceSubClass == wanted.interfaceSubClass &&
         (wanted.interfaceProtocol == InterfaceClass::kAnyProtocol ||
          descriptor.bInterfaceProtocol == wanted.interfaceProtocol);
}

}  // namespace

// Leaves interfaceNumber out, so the paths of two interfaces of one device compare equal. Only the
// port entries in use are compared.
bool PortPath::sameDevice(const PortPath& other) const {
  return busNumber == other.busNumber && portCount == other.portCount &&
         std::memcmp(portNumbers, other.portNumbers, portCount) == 0;
}

bool portPathOf(libusb_device* device, PortPath* path) {
  PortPath result;
  result.busNumber = libusb_get_bus_number(device);
  // A root hub gives 0 ports and still succeeds; libusb returns a negative code when the path does
  // not fit the array.
  const int count = libusb_get_port_numbers(device, result.portNumbers, sizeof(result.portNumbers));
  if (count < 0) {
    return false;
  }
  result.portCount = static_cast<uint8_t>(count);
  *path = result;
  return true;
}

// Accepts "usb:1-2.4:3" as bus 1, ports 2 and 4, interface 3. Without ":3" interfaceNumber keeps
// its initial value. At least one port is required, and the output is written only when the whole
// text has been read.
bool parseDevicePath(std::string_view text, PortPath* path) {
  constexpr std::string_view kPrefix = "usb:";
  if (text.substr(0, kPrefix.size()) != kPrefix) {
    return false;
  }
  text.remove_prefix(kPrefix.size());
  PortPath result;
  // Reads a decimal number below `limit` and the character after it.
  auto readNumber = [&text](unsigned limit, unsigned* value) {
    size_t digits = 0;
    unsigned number = 0;
    // Four digits at most keep the number far from overflow. A longer run either exceeds the limit
    // or leaves a digit behind that the caller refuses as a separator.
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9' && digits < 4) {
      number = number * 10 + static_cast<unsigned>(text[digits] - '0');
      ++digits;
    }
    if (digits == 0 || number >= limit) {
      return false;
    }
    text.remove_prefix(digits);
    *value = number;
    return true;
  };
  unsigned value = 0;
  if (!readNumber(256, &value) || text.empty() || text.front() != '-') {
    return false;
  }
  result.busNumber = static_cast<uint8_t>(value);
  text.remove_prefix(1);
  while (true) {
    // The count is tested before the store, so one port too many fails instead of writing past the
    // array. A trailing dot fails too, since no digit follows it.
    if (result.portCount == sizeof(result.portNumbers) || !readNumber(256, &value)) {
      return false;
    }
    result.portNumbers[result.portCount++] = static_cast<uint8_t>(value);
    if (text.empty()) {
      break;
    }
    const char separator = text.front();
    text.remove_prefix(1);
    if (separator == ':') {
      // The interface number has to end the text.
      if (!readNumber(256, &value) || !text.empty()) {
        return false;
      }
      result.interfaceNumber = static_cast<int32_t>(value);
      break;
    }
    if (separator != '.') {
      return false;
    }
  }
  *path = result;
  return true;
}

// A negative interfaceNumber stands for the whole device and leaves the interface part out of both
// texts. Interface 10 on port path 1-2.4 gives the path "usb:1-2.4:10", in decimal as
// parseDevicePath reads it, but "MI_0A" in the instance id, in hexadecimal.
bool identityOf(libusb_device* device, int32_t interfaceNumber, UsbInstanceId* identity) {
  libusb_device_descriptor descriptor{};
  PortPath path;
  if (libusb_get_device_descriptor(device, &descriptor) != LIBUSB_SUCCESS || !portPathOf(device, &path)) {
    return false;
  }
  path.interfaceNumber = interfaceNumber;
  UsbInstanceId result;
  const std::string ports = portText(path);
  copyText(result.devicePath, sizeof(result.devicePath),
           interfaceNumber < 0 ? "usb:" + ports : fmt::format("usb:{}:{}", ports, interfaceNumber));
  copyText(result.instanceId, sizeof(result.instanceId),
           interfaceNumber < 0
               ? fmt::format("USB\\VID_{:04X}&PID_{:04X}\\{}", descriptor.idVendor, descriptor.idProduct, ports)
               : fmt::format("USB\\VID_{:04X}&PID_{:04X}&MI_{:02X}\\{}", descriptor.idVendor, descriptor.idProduct,
                             interfaceNumber, ports));
  result.containerId = containerIdForPortPath(path.busNumber, path.portNumbers, path.portCount);
  result.vendorId = descriptor.idVendor;
  result.productId = descriptor.idProduct;
  result.bcdDevice = descriptor.bcdDevice;
  result.interfaceNumber = interfaceNumber;
  result.busNumber = path.busNumber;
  result.portCount = path.portCount;
  std::memcpy(result.portNumbers, path.portNumbers, sizeof(result.portNumbers));
  *identity = result;
  return true;
}

// An empty result covers both a device that does not match and one whose descriptors cannot be
// read. The filter's interface GUID is not consulted here.
std::vector<UsbInstanceId> matchingInterfaces(libusb_device* device, const DeviceFilter& filter,
                                              const InterfaceClass& interfaceClass) {
  std::vector<UsbInstanceId> found;
  libusb_device_descriptor descriptor{};
  if (libusb_get_device_descriptor(device, &descriptor) != LIBUSB_SUCCESS ||
      !passesIds(filter, descriptor.idVendor, descriptor.idProduct)) {
    return found;
  }
  libusb_config_descriptor* config = nullptr;
  // Index 0 is the first configuration, which need not be the active one. The descriptor is
  // allocated by libusb, so every path after this succeeds has to reach the free call below.
  const int result = libusb_get_config_descriptor(device, 0, &config);
  if (result != LIBUSB_SUCCESS || config == nullptr) {
    kitTrace(kTraceWarning, "usbkit::EnumerateUsbDevices", "VID={:#06x} PID={:#06x}: no configuration ({})",
             descriptor.idVendor, descriptor.idProduct, libusb_error_name(result));
    return found;
  }
  for (int i = 0; i < config->bNumInterfaces; ++i) {
    const libusb_interface& usbInterface = config->interface[i];
    for (int alt = 0; alt < usbInterface.num_altsetting; ++alt) {
      const libusb_interface_descriptor& setting = usbInterface.altsetting[alt];
      if (!classMatches(setting, interfaceClass)) {
        continue;
      }
      UsbInstanceId identity;
      if (identityOf(device, setting.bInterfaceNumber, &identity)) {
        found.push_back(identity);
      }
      break;  // one entry per interface, whichever of its settings matched
    }
  }
  libusb_free_config_descriptor(config);
  return found;
}

}  // namespace usbkit
