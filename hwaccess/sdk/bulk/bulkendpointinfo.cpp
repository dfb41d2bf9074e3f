#include "sdk/bulk/bulkendpointinfo.h"

namespace korsdk {

TLSTATUS BulkEndpointInfo::InitWithDescriptor(const UsbEndpointDescriptor& descriptor,
                                              usbkit::UsbSpeed connectionSpeed) {
  // Bits 11 and 12 count extra transactions of periodic endpoints; the
  // packet size is the low eleven bits.
  const uint16_t packetSize = descriptor.maxPacketSize & 0x7FF;
  if (!descriptor.isBulk() || packetSize == 0) {
    return TLSTATUS_INVALID_DESCRIPTOR;
  }
  address = descriptor.address;
  maxPacketSize = packetSize;
  speed = connectionSpeed;
  return TLSTATUS_SUCCESS;
}

}  // namespace korsdk
