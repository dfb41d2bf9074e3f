#pragma once

#include <string_view>

#include "usbkit/records.h"
#include "usbkit/status.h"

namespace usbkit {

// Lines "GUID={...}" (at most one) and "VID=0x....,PID=0x....", each ended
// by a line feed (a carriage return before it is allowed; the last line may
// lack it). Keys are read without regard to case. Anything else, a second
// GUID, a vendor id without its product id or more ids than the record holds
// is kInvalidFormat; the filter is written only on success.
Status parseDeviceFilter(std::string_view text, DeviceFilter* filter);

}  // namespace usbkit
