/*
 * Maps DFU state and status codes to fixed names, using the code as the index into a table, so the
 * order of the entries must not change.
 */
#include "sdk/dfu/port/dfustatenames.h"

#include <array>

namespace tldfu {

const char* dfuStateName(uint32_t state) {
  static constexpr std::array<const char*, 11> kNames = {
      "appIDLE",          "appDETACH",   "dfuIDLE",
      "dfuDNLOAD-SYNC",   "dfuDNBUSY",   "dfuDNLOAD-IDLE",
      "dfuMANIFEST-SYNC", "dfuMANIFEST", "dfuMANIFEST-WAIT-RESET",
      "dfuUPLOAD-IDLE",   "dfuERROR"};
  // Only the low byte counts: 0x102 becomes 2, "dfuIDLE", while 11 is past the table and gives
  // "unknown".
  const uint32_t index = state & 0xFF;
  return index < kNames.size() ? kNames[index] : "unknown";
}

const char* dfuStatusName(uint32_t status) {
  static constexpr std::array<const char*, 16> kNames = {
      "dfu_OK",         "errTARGET",   "errFILE",       "errWRITE",    "errERASE",   "errCHECK_ERASED",
      "errPROG",        "errVERIFY",   "errADDRESS",    "errNOTDONE",  "errFIRMWARE", "errVENDOR",
      "errUSBR",        "errPOR",      "errUNKNOWN",    "errSTALLEDPKT"};
  // Masked likewise, so 0x10B becomes 11, "errVENDOR".
  const uint32_t index = status & 0xFF;
  return index < kNames.size() ? kNames[index] : "unknown";
}

}  // namespace tldfu
