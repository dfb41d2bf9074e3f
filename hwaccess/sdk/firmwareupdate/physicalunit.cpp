/*
 * Reads a DFU device's physical id through the engine and compares such ids byte by byte, folding
 * ASCII letters alone, so the result does not depend on the locale.
 */
#include "sdk/firmwareupdate/physicalunit.h"

#include "sdk/base/utf16.h"
#include "sdk/dfu/api/tldfuapi.h"

namespace korsdk {
namespace {

char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool SamePhysicalUnit(std::string_view physicalDeviceId, std::string_view containerId) {
  // Two empty ids have equal sizes and would pass the loop, so emptiness is tested on its own.
  if (physicalDeviceId.empty() || physicalDeviceId.size() != containerId.size()) {
    return false;
  }
  for (size_t i = 0; i < containerId.size(); ++i) {
    if (asciiLower(physicalDeviceId[i]) != asciiLower(containerId[i])) {
      return false;
    }
  }
  return true;
}

TLSTATUS ReadPhysicalDeviceId(uint32_t deviceHandle, std::string& id) {
  char16_t text[512] = {};
  const TLSTATUS status =
      TLDFU_GetDevicePropertyString(deviceHandle, TLDfuDeviceProperty_PhysicalDeviceIdString, text, 512);
  // On failure id keeps what the caller had in it.
  if (status == TLSTATUS_SUCCESS) {
    id = utf16ToUtf8(text);
  }
  return status;
}

}  // namespace korsdk
