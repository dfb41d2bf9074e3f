/*
 * Builds raw USB device and configuration descriptors from plain field structs, and patches the
 * product ID in a finished device descriptor. The functions share no state and hand the bytes back
 * by value. Two-byte fields go out low byte first through one helper. The configuration's body is
 * assembled before its header, because the header carries the total length and the interface
 * count.
 */
#include "simbus/usbdescriptors.h"

#include <set>
#include <stdexcept>

namespace SimBus::Usb {

namespace {

void put16(Bytes& bytes, uint16_t value) {
  bytes.push_back(static_cast<uint8_t>(value & 0xFF));
  bytes.push_back(static_cast<uint8_t>(value >> 8));
}

}  // namespace

Bytes deviceDescriptor(const DeviceDescriptorFields& fields) {
  // Length 18 and type 1 open the descriptor. Fields are found by position alone, so the pushes
  // below must keep this order.
  Bytes bytes{18, 1};
  put16(bytes, fields.bcdUsb);
  bytes.push_back(fields.deviceClass);
  bytes.push_back(fields.deviceSubClass);
  bytes.push_back(fields.deviceProtocol);
  bytes.push_back(fields.maxPacketSize0);
  put16(bytes, fields.vendorId);
  put16(bytes, fields.productId);
  put16(bytes, fields.bcdDevice);
  bytes.push_back(fields.manufacturerIndex);
  bytes.push_back(fields.productIndex);
  bytes.push_back(fields.serialNumberIndex);
  bytes.push_back(fields.numConfigurations);
  return bytes;
}

Bytes configurationDescriptor(const std::vector<InterfaceFields>& interfaces, uint8_t configurationValue,
                              uint8_t attributes, uint8_t maxPower) {
  Bytes body;
  // Alternate settings repeat their interface's number, and the set counts it once: entries
  // numbered 0, 1, 1, 2 give bNumInterfaces 3.
  std::set<uint8_t> numbers;
  for (const InterfaceFields& interface : interfaces) {
    numbers.insert(interface.number);
    body.insert(body.end(), interface.before.begin(), interface.before.end());
    body.insert(body.end(), {9, 4, interface.number, interface.alternateSetting,
                             static_cast<uint8_t>(interface.endpoints.size()), interface.interfaceClass,
                             interface.interfaceSubClass, interface.interfaceProtocol, interface.interfaceIndex});
    body.insert(body.end(), interface.extra.begin(), interface.extra.end());
    for (const EndpointFields& endpoint : interface.endpoints) {
      body.insert(body.end(), {7, 5, endpoint.address, endpoint.attributes});
      put16(body, endpoint.maxPacketSize);
      body.push_back(endpoint.interval);
      body.insert(body.end(), endpoint.extra.begin(), endpoint.extra.end());
    }
  }
  // wTotalLength includes the 9-byte header. The check precedes the cast to 16 bits, which would
  // silently wrap a longer body.
  const size_t total = 9 + body.size();
  if (total > 0xFFFF)
    throw std::invalid_argument("simbus: configuration descriptor longer than 65535 bytes");
  Bytes bytes{9, 2};
  put16(bytes, static_cast<uint16_t>(total));
  bytes.push_back(static_cast<uint8_t>(numbers.size()));
  bytes.push_back(configurationValue);
  bytes.push_back(0);  // iConfiguration
  bytes.push_back(attributes);
  bytes.push_back(maxPower);
  bytes.insert(bytes.end(), body.begin(), body.end());
  return bytes;
}

Bytes withProductId(Bytes deviceDescriptor, uint16_t productId) {
  if (deviceDescriptor.size() < 18)
    throw std::invalid_argument("simbus: a device descriptor has 18 bytes");
  // idProduct starts at offset 10, after 2 + 2 + 3 + 1 + 2 bytes. The parameter is a copy, so the
  // caller's descriptor stays as it was.
  deviceDescriptor[10] = static_cast<uint8_t>(productId & 0xFF);
  deviceDescriptor[11] = static_cast<uint8_t>(productId >> 8);
  return deviceDescriptor;
}

}  // namespace SimBus::Usb
