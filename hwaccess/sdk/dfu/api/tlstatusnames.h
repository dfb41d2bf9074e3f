// Names of the engine's status codes, for traces and for callers that show
// a status to a person.
#pragma once

#include "sdk/base/tlstatus.h"

namespace tldfu {

// "TLSTATUS_SUCCESS" and the like; a device's DFU error status (any bStatus)
// is "TLSTATUS_DFU_STATUS_ERROR"; a code the engine does not produce is
// "unknown".
const char* tlStatusName(TLSTATUS status);

}  // namespace tldfu
