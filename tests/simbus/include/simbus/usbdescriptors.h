// Raw USB descriptor bytes for simulated devices, so tests write what a
// device is rather than its bytes. Tests that need a damaged descriptor
// build the bytes themselves or edit these.
#pragma once

#include <cstdint>
#include <vector>

#include "simbus/usb.h"

namespace SimBus::Usb {

struct DeviceDescriptorFields {
  uint16_t vendorId = 0;
  uint16_t productId = 0;
  uint16_t bcdDevice = 0x0100;
  uint8_t manufacturerIndex = 1;
  uint8_t productIndex = 2;
  uint8_t serialNumberIndex = 3;
  uint8_t deviceClass = 0;
  uint8_t deviceSubClass = 0;
  uint8_t deviceProtocol = 0;
  uint16_t bcdUsb = 0x0200;
  uint8_t maxPacketSize0 = 64;
  uint8_t numConfigurations = 1;
};
Bytes deviceDescriptor(const DeviceDescriptorFields& fields);

struct EndpointFields {
  uint8_t address = 0;         // bit 7 set for IN
  uint8_t attributes = 2;      // 2 bulk, 3 interrupt
  uint16_t maxPacketSize = 64;
  uint8_t interval = 0;
  Bytes extra{};                // class-specific descriptors after the endpoint descriptor
};

struct InterfaceFields {
  uint8_t number = 0;
  uint8_t alternateSetting = 0;
  uint8_t interfaceClass = 0xFF;
  uint8_t interfaceSubClass = 0;
  uint8_t interfaceProtocol = 0;
  uint8_t interfaceIndex = 0;   // iInterface
  Bytes extra{};                // class-specific descriptors after the interface descriptor
  std::vector<EndpointFields> endpoints{};
  Bytes before{};               // descriptors ahead of the interface descriptor (an interface association)
};

// A whole configuration: configuration descriptor, then each interface
// descriptor (alternate settings in the order given) with its extra bytes
// and endpoints; wTotalLength and bNumInterfaces are counted.
Bytes configurationDescriptor(const std::vector<InterfaceFields>& interfaces, uint8_t configurationValue = 1,
                              uint8_t attributes = 0x80, uint8_t maxPower = 50);

// The device descriptor with another product id (a mode switch).
Bytes withProductId(Bytes deviceDescriptor, uint16_t productId);

}  // namespace SimBus::Usb
