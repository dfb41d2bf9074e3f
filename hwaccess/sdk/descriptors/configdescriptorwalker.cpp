/*
 * Steps through a descriptor block by handing each call to the kit's walk and turning the first
 * damage it meets into one error trace. NextInterface is built on Next, so both advance the same
 * position and share the same damage state. The two readers then turn a descriptor into plain
 * fields, checking type and size before they index its bytes.
 */
#include "sdk/descriptors/configdescriptorwalker.h"

#include "sdk/base/littleendian.h"
#include "sdk/base/trace.h"
#include "sdk/descriptors/usbdescriptorwire.h"

namespace korsdk {

bool UsbEndpointDescriptor::isIn() const { return (address & usbwire::kEndpointDirectionIn) != 0; }

bool UsbEndpointDescriptor::isBulk() const {
  return (attributes & usbwire::kTransferTypeMask) == usbwire::kTransferTypeBulk;
}

std::optional<UsbDescriptor> ConfigDescriptorWalker::Next() {
  constexpr const char* kName = "korsdk::ConfigDescriptorWalker::Next";
  // Taken before the step, because walk_.next() may itself find the damage. Only the call that
  // finds it traces; later calls return nothing silently.
  const bool wasDamaged = Damaged();
  std::optional<UsbDescriptor> descriptor = walk_.next();
  if (descriptor || wasDamaged) {
    return descriptor;
  }
  const size_t length = walk_.damagedLength();
  switch (walk_.damage()) {
    case usbwire::Walker::Damage::kHeaderCut:
      trace(globalTrace(), kTraceError, kName, "descriptor header out of range");
      break;
    case usbwire::Walker::Damage::kTooShort:
      trace(globalTrace(), kTraceError, kName, "invalid bLength={}", length);
      break;
    case usbwire::Walker::Damage::kPastEnd:
      trace(globalTrace(), kTraceError, kName, "bLength={} out of range", length);
      break;
    // The block simply ended, so nothing is traced.
    case usbwire::Walker::Damage::kNone:
      break;
  }
  return std::nullopt;
}

std::optional<UsbInterfaceDescriptor> ConfigDescriptorWalker::NextInterface() {
  // Consumes what it skips, so a following Next gives the descriptor right after the interface. An
  // empty result means either end or damage; Damaged tells them apart.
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
  // The size check keeps the fixed offsets below within the span. The zeros returned look like a
  // real interface 0, so callers should check the type first.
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
  // Low byte first: 0x00, 0x02 reads as 512.
  result.maxPacketSize = readLe16(bytes, usbwire::kMaxPacketSize);
  result.interval = bytes[usbwire::kInterval];
  return result;
}

}  // namespace korsdk
