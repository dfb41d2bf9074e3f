// Binds an enumerated device to the driver API's view of it. The driver
// API's own device order says nothing about the enumeration's, so a device
// is found by the container id of its physical unit, never by position.
#pragma once

#include <optional>
#include <string_view>

#include "sdk/base/tlstatus.h"
#include "sdk/driverapi/tusbaudioapihandle.h"
#include "sdk/driverapi/tusbaudiodevicehandle.h"

namespace korsdk {

struct DriverApiDeviceResult {
  std::optional<TUsbAudioDeviceHandle> holder;  // open exactly on success
  TLSTATUS status = TLSTATUS_NOT_FOUND;
};

// Opens, in the driver API's refreshed list, the device whose container id
// matches the text (see containerIdTextsMatch). A device that cannot be
// opened or whose container id cannot be read is passed over with a trace and
// the search goes on. TLSTATUS_NOT_FOUND when none matches.
DriverApiDeviceResult openDriverApiDeviceByContainerId(const TUsbAudioApiHandlePtr& api,
                                                       std::string_view containerText);

}  // namespace korsdk
