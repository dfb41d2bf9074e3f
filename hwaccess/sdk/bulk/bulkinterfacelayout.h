// Where the bulk command channel lives in a configuration: the vendor
// interface (class 0xFF, subclass 0, protocol 0), the alternate setting to
// select and its first bulk OUT and IN endpoints.
#pragma once

#include <cstdint>
#include <span>

#include "sdk/base/tlstatus.h"
#include "sdk/descriptors/configdescriptorwalker.h"

namespace korsdk {

struct BulkInterfaceLayout {
  uint8_t interfaceNumber = 0;
  uint8_t alternateSetting = 0;
  UsbEndpointDescriptor outEndpoint;
  UsbEndpointDescriptor inEndpoint;
};

// Fills `layout` and answers 0, or TLSTATUS_INVALID_DESCRIPTOR (traced) when
// the block holds no vendor interface or it lacks a bulk endpoint; `layout`
// is left as it was on failure.
TLSTATUS FindBulkInterfaceLayout(std::span<const uint8_t> configuration, BulkInterfaceLayout& layout);

}  // namespace korsdk
