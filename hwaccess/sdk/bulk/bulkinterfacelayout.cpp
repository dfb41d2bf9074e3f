#include "sdk/bulk/bulkinterfacelayout.h"

#include <optional>

#include "sdk/base/trace.h"
#include "sdk/descriptors/usbdescriptorwire.h"

namespace korsdk {

namespace {

constexpr const char* kName = "korsdk::BulkSubdeviceBase::FindBulkEndpoints";

bool isPrivateInterface(const UsbInterfaceDescriptor& descriptor) {
  return descriptor.interfaceClass == 0xFF && descriptor.interfaceSubClass == 0 && descriptor.interfaceProtocol == 0;
}

}  // namespace

TLSTATUS FindBulkInterfaceLayout(std::span<const uint8_t> configuration, BulkInterfaceLayout& layout) {
  ConfigDescriptorWalker walker(configuration);
  std::optional<UsbInterfaceDescriptor> chosen;
  while (std::optional<UsbInterfaceDescriptor> candidate = walker.NextInterface()) {
    if (isPrivateInterface(*candidate)) {
      chosen = candidate;
      break;
    }
  }
  if (!chosen) {
    trace(globalTrace(), kTraceError, kName, "private interface not found in config desc");
    return TLSTATUS_INVALID_DESCRIPTOR;
  }

  // Devices that keep the bulk endpoints out of the default setting list the
  // setting that has them right after it; its endpoints are the ones to use.
  // The endpoints of the first setting lie before that descriptor, so they
  // are gathered while looking for it and dropped when it turns up.
  std::optional<UsbEndpointDescriptor> out;
  std::optional<UsbEndpointDescriptor> in;
  uint8_t alternateSetting = 0;
  bool lookingForAlternate = true;
  while (std::optional<UsbDescriptor> descriptor = walker.Next()) {
    if (descriptor->type == usbwire::kTypeInterface) {
      const UsbInterfaceDescriptor next = ReadInterfaceDescriptor(*descriptor);
      if (!lookingForAlternate || next.number != chosen->number) {
        break;
      }
      lookingForAlternate = false;
      alternateSetting = next.alternateSetting;
      out.reset();
      in.reset();
      continue;
    }
    if (descriptor->type != usbwire::kTypeEndpoint) {
      continue;
    }
    const UsbEndpointDescriptor endpoint = ReadEndpointDescriptor(*descriptor);
    if (!endpoint.isBulk()) {
      continue;
    }
    std::optional<UsbEndpointDescriptor>& slot = endpoint.isIn() ? in : out;
    if (!slot) {
      slot = endpoint;
    }
  }
  if (!out) {
    trace(globalTrace(), kTraceError, kName, "OUT EP not found in config desc");
    return TLSTATUS_INVALID_DESCRIPTOR;
  }
  if (!in) {
    trace(globalTrace(), kTraceError, kName, "IN EP not found in config desc");
    return TLSTATUS_INVALID_DESCRIPTOR;
  }
  layout.interfaceNumber = chosen->number;
  layout.alternateSetting = alternateSetting;
  layout.outEndpoint = *out;
  layout.inEndpoint = *in;
  return TLSTATUS_SUCCESS;
}

}  // namespace korsdk
