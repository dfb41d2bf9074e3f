// Descriptors of DFU devices that the simulated DFU device does not make (an
// interface protocol of neither mode, damaged blocks), plugged without any
// behaviour: the port's open reads only descriptors.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "simbus/dfudevice.h"
#include "simbus/usb.h"
#include "simbus/usbdescriptors.h"

namespace tldfu::testing {

inline constexpr const char* kDfuFilter =
    "GUID={F253955F-DD15-45F6-89B1-89EE6604629B}\nVID=0x1ED8,PID=0x0049\nVID=0x1ED8,PID=0x004A\n";

struct DfuDeviceShape {
  uint16_t productId = 0x004A;
  uint8_t protocol = 2;                  // 1 run-time, 2 DFU mode
  uint8_t dfuInterfaceNumber = 0;        // interfaces below it are vendor interfaces
  uint8_t alternateSettings = 3;
  uint8_t attributes = 0x0B;             // bitCanDnload, bitCanUpload, bitWillDetach
  uint16_t detachTimeOut = 1000;
  uint16_t transferSize = 4096;
  uint16_t bcdDfu = 0x0110;
  bool functionalDescriptor = true;
  bool functionalInNextInterface = false;  // after a further vendor interface instead
  bool serialNumber = true;
};

inline SimBus::Usb::Bytes functionalDescriptor(const DfuDeviceShape& shape) {
  return SimBus::Usb::dfuFunctionalDescriptor(shape.attributes, shape.detachTimeOut, shape.transferSize, shape.bcdDfu);
}

inline SimBus::Usb::UsbDeviceSpec dfuDeviceSpec(const DfuDeviceShape& shape, std::vector<uint8_t> portPath = {1}) {
  using namespace SimBus::Usb;
  DeviceDescriptorFields device;
  device.vendorId = 0x1ED8;
  device.productId = shape.productId;
  device.bcdDevice = 0x0123;
  device.serialNumberIndex = shape.serialNumber ? 3 : 0;
  std::vector<InterfaceFields> interfaces;
  for (uint8_t number = 0; number < shape.dfuInterfaceNumber; ++number) {
    InterfaceFields vendor;
    vendor.number = number;
    interfaces.push_back(vendor);
  }
  std::vector<InterfaceFields> settings =
      dfuInterfaceSettings(shape.dfuInterfaceNumber, shape.alternateSettings, shape.protocol);
  if (!settings.empty() && shape.functionalDescriptor && !shape.functionalInNextInterface) {
    settings.front().extra = functionalDescriptor(shape);
  }
  interfaces.insert(interfaces.end(), settings.begin(), settings.end());
  if (shape.functionalInNextInterface) {
    InterfaceFields after;
    after.number = static_cast<uint8_t>(shape.dfuInterfaceNumber + 1);
    after.extra = functionalDescriptor(shape);
    interfaces.push_back(after);
  }
  UsbDeviceSpec spec;
  spec.portPath = std::move(portPath);
  spec.deviceDescriptor = deviceDescriptor(device);
  spec.configurations = {configurationDescriptor(interfaces)};
  spec.strings = {{1, u"Corvel"}, {2, u"Corvel DFU"}};
  if (shape.serialNumber) {
    spec.strings[3] = u"SN0042";
  }
  return spec;
}

}  // namespace tldfu::testing
