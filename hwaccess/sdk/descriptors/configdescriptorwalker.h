// Walks the descriptors of a configuration descriptor block as a device sent
// it, one at a time, on the kit's walk: each standard descriptor at least as
// long as its fields, a damaged descriptor ending the walk (traced) instead of
// being read past.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include <usbkit/descriptors.h>

namespace korsdk {

using UsbDescriptor = usbkit::descriptor::Descriptor;

struct UsbInterfaceDescriptor {
  uint8_t number = 0;
  uint8_t alternateSetting = 0;
  uint8_t numEndpoints = 0;
  uint8_t interfaceClass = 0;
  uint8_t interfaceSubClass = 0;
  uint8_t interfaceProtocol = 0;
};

struct UsbEndpointDescriptor {
  uint8_t address = 0;
  uint8_t attributes = 0;
  uint16_t maxPacketSize = 0;
  uint8_t interval = 0;

  bool isIn() const;
  bool isBulk() const;
};

class ConfigDescriptorWalker {
 public:
  explicit ConfigDescriptorWalker(std::span<const uint8_t> block)
      : walk_(block, usbkit::descriptor::standardMinimum) {}

  // The next descriptor, or nothing at the end of the block and from the
  // first damaged descriptor on.
  std::optional<UsbDescriptor> Next();
  // The next interface descriptor, skipping what lies between.
  std::optional<UsbInterfaceDescriptor> NextInterface();
  // True once a damaged descriptor has ended the walk.
  bool Damaged() const { return walk_.damage() != usbkit::descriptor::Walker::Damage::kNone; }

 private:
  usbkit::descriptor::Walker walk_;
};

// Field readers; a descriptor of another type or too short reads as zeros.
UsbInterfaceDescriptor ReadInterfaceDescriptor(const UsbDescriptor& descriptor);
UsbEndpointDescriptor ReadEndpointDescriptor(const UsbDescriptor& descriptor);

}  // namespace korsdk
