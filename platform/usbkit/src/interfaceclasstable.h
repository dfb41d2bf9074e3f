#pragma once

#include "usbkit/records.h"
#include "usbkit/status.h"

namespace usbkit {

// The one table from device-interface class GUIDs (the identifiers under
// which the maker's drivers publish a device's interfaces) to the USB
// interface class that carries them; kNotSupported for any other GUID.
Status lookupInterfaceClass(const Guid& interfaceGuid, InterfaceClass* interfaceClass);

}  // namespace usbkit
