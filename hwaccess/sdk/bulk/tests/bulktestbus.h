// Simulated devices with a vendor bulk interface, and the kit's way to them.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <usbkit/usbkit.h>

#include "simbus/usb.h"
#include "simbus/usbdescriptors.h"

namespace korsdk::testing {

// The family's interface class of the bulk command channel.
inline constexpr const char* kBulkFilter = "GUID={69EE78BD-5751-4BB4-B00C-ECE34E011DF8}\n";

// Builds a simulated device whose bulk endpoints share one maxPacket. An empty interface list gets
// the default vendor interface, while a list passed in is used unchanged and maxPacket is then
// ignored.
inline SimBus::Usb::UsbDeviceSpec bulkDeviceSpec(uint16_t maxPacket, std::vector<uint8_t> portPath = {1},
                                                 std::vector<SimBus::Usb::InterfaceFields> interfaces = {}) {
  SimBus::Usb::DeviceDescriptorFields device;
  device.vendorId = 0x1ED8;
  device.productId = 0x0210;
  if (interfaces.empty()) {
    SimBus::Usb::InterfaceFields vendor;
    vendor.number = 0;
    // Address 0x01 is the OUT endpoint and 0x81 the IN endpoint of the same number; attribute 2
    // marks both as bulk.
    vendor.endpoints = {{0x01, 2, maxPacket, 0}, {0x81, 2, maxPacket, 0}};
    interfaces.push_back(vendor);
  }
  SimBus::Usb::UsbDeviceSpec spec;
  spec.portPath = std::move(portPath);
  spec.deviceDescriptor = SimBus::Usb::deviceDescriptor(device);
  spec.configurations = {SimBus::Usb::configurationDescriptor(interfaces)};
  return spec;
}

// The container id text the kit gives the device at that port path.
inline std::string containerIdAt(const std::vector<uint8_t>& portPath) {
  usbkit::UsbKitInterface& kit = *UsbKitGet();
  usbkit::DeviceFilter filter;
  EXPECT_EQ(kit.parseFilter(kBulkFilter, std::char_traits<char>::length(kBulkFilter), &filter), usbkit::kOk);
  // EXPECT_EQ records a failure and runs on, so list may still be null below; the loop and the
  // release both check for it.
  usbkit::UsbDeviceListInterface* list = nullptr;
  EXPECT_EQ(kit.enumerate(filter, &list), usbkit::kOk);
  std::string text;
  for (uint32_t index = 0; list != nullptr && index < list->count(); ++index) {
    usbkit::UsbInstanceId identity;
    // Lengths are compared first, so {1} does not match a device at {1, 2} and std::equal stays
    // within the reported port numbers.
    if (list->instanceId(index, &identity) == usbkit::kOk && identity.portCount == portPath.size() &&
        std::equal(portPath.begin(), portPath.end(), identity.portNumbers)) {
      char guid[usbkit::kGuidTextLength + 1] = {};
      kit.guidToText(identity.containerId, guid);
      text = guid;
    }
  }
  if (list != nullptr) {
    list->release();
  }
  // Stays empty when no listed device sits at that path.
  return text;
}

// Waits (in short real slices, a few seconds at most) until `condition`.
inline bool eventually(const std::function<bool()>& condition) {
  for (int slice = 0; slice < 5000; ++slice) {
    if (condition()) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // One last check, so a condition that came true during the final sleep still counts.
  return condition();
}

// Copies the bulk entries of one endpoint out of the device's transcript, keeping their order.
inline std::vector<SimBus::Usb::TranscriptEntry> bulkTransfers(SimBus::Usb::UsbDevice device, uint8_t endpoint) {
  std::vector<SimBus::Usb::TranscriptEntry> entries;
  for (const SimBus::Usb::TranscriptEntry& entry : SimBus::Usb::transcript(device)) {
    if (entry.kind == SimBus::Usb::TransferKind::bulk && entry.endpoint == endpoint) {
      entries.push_back(entry);
    }
  }
  return entries;
}

}  // namespace korsdk::testing
