// Finding the listed unit again among the DFU devices of a model: by the
// physical device id the DFU engine reads, which is the container id of the
// enumerator's entry up to letter case.
#pragma once

#include <string>
#include <string_view>

#include "sdk/base/tlstatus.h"

namespace korsdk {

// An empty id names no unit, so it never matches, not even another empty one.
bool SamePhysicalUnit(std::string_view physicalDeviceId, std::string_view containerId);

// The physical device id of an open DFU device, in UTF-8.
TLSTATUS ReadPhysicalDeviceId(uint32_t deviceHandle, std::string& id);

}  // namespace korsdk
