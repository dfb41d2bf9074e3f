#pragma once

#include <libusb.h>

#include "usbkit/status.h"

namespace usbkit {

// A libusb error code (negative) or byte count (0 and up, which is success).
Status statusFromLibusbError(int error);
Status statusFromTransferStatus(libusb_transfer_status status);

}  // namespace usbkit
