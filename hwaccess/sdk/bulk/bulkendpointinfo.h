// One bulk endpoint as a pipe drives it: its address (bit 7 is the
// direction) and packet size, from its descriptor and the connection speed.
#pragma once

#include <cstdint>

#include <usbkit/records.h>

#include "sdk/base/tlstatus.h"
#include "sdk/descriptors/configdescriptorwalker.h"

namespace korsdk {

struct BulkEndpointInfo {
  uint8_t address = 0;
  uint16_t maxPacketSize = 0;
  usbkit::UsbSpeed speed = usbkit::UsbSpeed::kUnknown;

  bool isIn() const { return (address & 0x80) != 0; }

  // TLSTATUS_INVALID_DESCRIPTOR for an endpoint that is not bulk or whose
  // packet size is 0 (no transfer could be sized or split by it).
  TLSTATUS InitWithDescriptor(const UsbEndpointDescriptor& descriptor, usbkit::UsbSpeed connectionSpeed);
};

}  // namespace korsdk
