/*
 * Finds a device's current audio mode by table lookup and sends the request that switches it. The
 * lookup goes from family to model row to product id, tracing whichever step fails under the
 * caller's function name. The request names a mode by index, a number separate from the mode value
 * the lookup returns.
 */
#include "sdk/devices/audiomode.h"

#include "sdk/base/trace.h"

namespace korsdk {

uint8_t currentAudioMode(UsbAudioDevice& device, int32_t ownFamilyId, std::span<const AudioModeRow> table,
                         const char* function) {
  UsbDeviceProperties properties;
  TLSTATUS status = device.GetDeviceProperties(properties);
  if (status != TLSTATUS_SUCCESS) {
    trace(globalTrace(), kTraceError, function, "GetDeviceProperties failed, st={:#x}", status);
    return 0;
  }
  if (device.GetFamilyId() != ownFamilyId) {
    trace(globalTrace(), kTraceError, function, "unknown FamilyID {}", device.GetFamilyId());
    return 0;
  }
  // The first row with the device's model decides: if its product ids do not match, the search
  // ends there with 0. Each modeCount must not exceed the 4 entries of modes.
  for (const AudioModeRow& row : table) {
    if (row.modelId != device.GetDeviceTypeId()) {
      continue;
    }
    for (uint32_t i = 0; i < row.modeCount; ++i) {
      if (row.modes[i].productId == properties.productId) {
        return row.modes[i].mode;
      }
    }
    trace(globalTrace(), kTraceError, function, "unknown PID {:#x}", properties.productId);
    return 0;
  }
  trace(globalTrace(), kTraceError, function, "unknown ModelID {}", device.GetDeviceTypeId());
  return 0;
}

TLSTATUS sendAudioModeRequest(UsbAudioDevice& device, uint16_t requestIndex, const char* function) {
  const TUsbAudioApiTable& api = device.deviceHandle().api();
  // The driver API entry can be absent; that is reported as not supported, without a trace.
  if (api.TUSBAUDIO_ClassVendorRequestOut == nullptr) {
    return TLSTATUS_NOT_SUPPORTED;
  }
  // The request carries no data, hence the null buffer and zero length; requestIndex alone selects
  // the mode.
  TLSTATUS status = api.TUSBAUDIO_ClassVendorRequestOut(device.deviceHandle().handle(), TUSBAUDIO_RECIPIENT_DEVICE,
                                                        TUSBAUDIO_REQUEST_VENDOR, kAudioModeRequest, 0, requestIndex,
                                                        nullptr, 0, nullptr, kVendorRequestTimeoutMs);
  if (status != TLSTATUS_SUCCESS) {
    trace(globalTrace(), kTraceError, function, "VendorRequestOut failed, st={:#x}", status);
  }
  return status;
}

}  // namespace korsdk
