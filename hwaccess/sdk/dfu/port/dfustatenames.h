// Names of DFU 1.1 states and status codes for traces.
#pragma once

#include <cstdint>

namespace tldfu {

// "appIDLE" ... "dfuERROR" for the low 8 bits 0 to 10, else "unknown".
const char* dfuStateName(uint32_t state);
// "dfu_OK", "errTARGET" ... "errSTALLEDPKT" for 0 to 15, else "unknown".
const char* dfuStatusName(uint32_t status);

}  // namespace tldfu
