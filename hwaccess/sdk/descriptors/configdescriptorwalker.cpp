#include "sdk/descriptors/configdescriptorwalker.h"

#include "sdk/base/littleendian.h"
#include "sdk/base/trace.h"
#include "sdk/descriptors/usbdescriptorwire.h"

namespace korsdk {

namespace {

constexpr const char* kNextName = "korsdk::ConfigDescriptorWalker::Next";

// The least bLength of a descriptor type whose fields a reader relies on.
size_t minimumLength(uint8_t type) {
  switch (type) {
    case usbwire::kTypeConfiguration:
      return usbwire::kConfigurationSize;
    case usbwire::kTypeInterface:
      return usbwire::kInterfaceSize;
    case usbwire::kTypeEndpoint:
      return usbwire::kEndpointSize;
    case usbwire::kTypeInterfaceAssociation:
      return usbwire::kInterfaceAssociationSize;
    case usbwire::kTypeSuperSpeedEndpointCompanion:
      return usbwire::kSuperSpeedEndpointCompanionSize;
    default:
      return usbwire::kHeaderSize;
  }
}

}  // namespace

bool UsbEndpointDescriptor::isIn() const { return (address & usbwire::kEndpointDirectionIn) != 0; }

bool UsbEndpointDescriptor::isBulk() const {
  return (attributes & usbwire::kTransferTypeMask) == usbwire::kTransferTypeBulk;
}

std::optional<UsbDescriptor> ConfigDescriptorWalker::Next() {
  if (damaged_ || offset_ == block_.size()) {
    return std::nullopt;
  }
  const size_t left = block_.size() - offset_;
  if (left < usbwire::kHeaderSize) {
    trace(globalTrace(), kTraceError, kNextName, "descriptor header out of range");
    damaged_ = true;
    return std::nullopt;
  }
  const size_t length = block_[offset_];
  const uint8_t type = block_[offset_ + 1];
  if (length < minimumLength(type)) {
    trace(globalTrace(), kTraceError, kNextName, "invalid bLength={}", length);
    damaged_ = true;
    return std::nullopt;
  }
  if (length > left) {
    trace(globalTrace(), kTraceError, kNextName, "bLength={} out of range", length);
    damaged_ = true;
    return std::nullopt;
  }
  UsbDescriptor descriptor{type, block_.subspan(offset_, length)};
  offset_ += length;
  return descriptor;
}

std::optional<UsbInterfaceDescriptor> ConfigDescriptorWalker::NextInterface() {
  while (std::optional<UsbDescriptor> descriptor = Next()) {
    if (descriptor->type == usbwire::kTypeInterface) {
      return ReadInterfaceDescriptor(*descriptor);
    }
  }
  return std::nullopt;
}

UsbInterfaceDescriptor ReadInterfaceDescriptor(const UsbDescriptor& descriptor) {
  const std::span<const uint8_t> bytes = descriptor.bytes;
  UsbInterfaceDescriptor result;
  if (descriptor.type != usbwire::kTypeInterface || bytes.size() < usbwire::kInterfaceSize) {
    return result;
  }
  result.number = bytes[usbwire::kInterfaceNumber];
  result.alternateSetting = bytes[usbwire::kAlternateSetting];
  result.numEndpoints = bytes[usbwire::kNumEndpoints];
  result.interfaceClass = bytes[usbwire::kInterfaceClass];
  result.interfaceSubClass = bytes[usbwire::kInterfaceSubClass];
  result.interfaceProtocol = bytes[usbwire::kInterfaceProtocol];
  return result;
}

UsbEndpointDescriptor ReadEndpointDescriptor(const UsbDescriptor& descriptor) {
  const std::span<const uint8_t> bytes = descriptor.bytes;
  UsbEndpointDescriptor result;
  if (descriptor.type != usbwire::kTypeEndpoint || bytes.size() < usbwire::kEndpointSize) {
    return result;
  }
  result.address = bytes[usbwire::kEndpointAddress];
  result.attributes = bytes[usbwire::kAttributes];
  result.maxPacketSize = readLe16(bytes, usbwire::kMaxPacketSize);
  result.interval = bytes[usbwire::kInterval];
  return result;
}

}  // namespace korsdk
