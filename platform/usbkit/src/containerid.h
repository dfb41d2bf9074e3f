#pragma once

#include <cstdint>

#include "usbkit/guid.h"

namespace usbkit {

// The container id of the physical device at this USB port path: a GUID
// holding the bus and port numbers, so every interface of one device
// shares it, a device keeps it across re-enumeration on the same port, and
// devices on other ports get others. Null when no port path is known
// (a root hub) or it is longer than USB allows.
Guid containerIdForPortPath(uint8_t busNumber, const uint8_t* portNumbers, uint8_t portCount);

}  // namespace usbkit
