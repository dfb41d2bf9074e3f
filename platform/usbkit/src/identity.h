#pragma once

#include <libusb.h>

#include <string_view>
#include <vector>

#include "usbkit/records.h"

namespace usbkit {

// Where a device sits: its bus and the port numbers from the root hub down.
struct PortPath {
  uint8_t busNumber = 0;
  uint8_t portCount = 0;
  uint8_t portNumbers[7] = {};
  int32_t interfaceNumber = -1;  // of a device path; -1 for the whole device

  bool sameDevice(const PortPath& other) const;
};

bool portPathOf(libusb_device* device, PortPath* path);

// "usb:<bus>-<port>.<port>...:<interface>" (no interface part for -1).
bool parseDevicePath(std::string_view text, PortPath* path);

// The identity of one interface (or of the whole device for -1).
bool identityOf(libusb_device* device, int32_t interfaceNumber, UsbInstanceId* identity);

// One identity per interface of the device's first configuration whose class
// matches, when the device passes the filter's id list.
std::vector<UsbInstanceId> matchingInterfaces(libusb_device* device, const DeviceFilter& filter,
                                              const InterfaceClass& interfaceClass);

}  // namespace usbkit
