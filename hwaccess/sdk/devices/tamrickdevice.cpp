/*
 * Mode lookup and mode switching for one opened device, with a bulk channel set up on the same
 * device handle. A mode is checked before a request is sent, and the current one is told from the
 * reported product id.
 */
#include "sdk/devices/tamrickdevice.h"

#include "sdk/base/trace.h"
#include "sdk/devices/audiomode.h"

namespace korsdk {

namespace {

// Two product ids share each mode: model 0x0407 is in mode 2 when it reports 0x0406 or 0x0423.
constexpr AudioModeRow kModes[] = {
    {usbAudioModelId(0x194F, 0x0407), {{0x0406, 2}, {0x0407, 1}, {0x0422, 1}, {0x0423, 2}}, 4},
    {usbAudioModelId(0x194F, 0x041A), {{0x0419, 2}, {0x041A, 1}, {0x0424, 1}, {0x0425, 2}}, 4},
    {usbAudioModelId(0x194F, 0x0D01), {{0x0D01, 1}, {0x0D03, 2}, {0x0D08, 1}, {0x0D09, 2}}, 4},
    {usbAudioModelId(0x194F, 0x0D04), {{0x0D04, 1}, {0x0D06, 2}, {0x0D0A, 1}, {0x0D0B, 2}}, 4},
};

}  // namespace

TamrickDevice::TamrickDevice(TUsbAudioDeviceHandle&& holder, uint64_t modelId)
    : UsbAudioDevice(std::move(holder), modelId, kFamilyId), BulkCommandChannel(deviceHandle(), kBulkInterfaceGuid, "TamrickDevice") {}

TamrickDevice::~TamrickDevice() {
  trace(globalTrace(), kTraceCall, "korsdk::TamrickDevice::~TamrickDevice", "destroying");
}

uint8_t TamrickDevice::GetCurrentAudioMode() {
  return currentAudioMode(*this, kFamilyId, kModes, "korsdk::TamrickDevice::GetCurrentAudioMode");
}

TLSTATUS TamrickDevice::SwitchAudioMode(int32_t mode) {
  if (mode != 1 && mode != 2) {
    return TLSTATUS_INVALID_PARAMETER;
  }
  // Mode 1 is sent as index 0, mode 2 as index 1.
  return sendAudioModeRequest(*this, static_cast<uint16_t>(mode - 1), "korsdk::TamrickDevice::SwitchAudioMode");
}

}  // namespace korsdk
