/*
 * Audio mode switching and clock status queries for one opened device, both sent as vendor
 * requests through the driver API the device holds. Each call checks its argument first, the mode
 * against a fixed range and the clock source against the model's row, so a refused call never
 * reaches the driver. Reading the current mode goes by the product id the device reports, looked
 * up in the model's row of the mode table.
 */
#include "sdk/devices/selvarnusbdevice.h"

#include "sdk/base/littleendian.h"
#include "sdk/base/trace.h"
#include "sdk/devices/audiomode.h"

namespace korsdk {

namespace {

// Each row gives a model id, pairs of reported product id and mode, and the number of pairs in
// use. Model 0x1ED8/0x0210 reporting 0x0213 is in mode 12.
constexpr AudioModeRow kModes[] = {
    {usbAudioModelId(0x194F, 0x060D), {{0x060D, 10}, {0x0619, 11}, {0x061B, 13}}, 3},
    {usbAudioModelId(0x194F, 0x060F), {{0x060F, 10}, {0x061A, 11}, {0x061C, 12}}, 3},
    {usbAudioModelId(0x1ED8, 0x020C), {{0x020C, 10}, {0x020E, 11}, {0x020F, 13}}, 3},
    {usbAudioModelId(0x1ED8, 0x0210), {{0x0210, 10}, {0x0212, 11}, {0x0213, 12}}, 3},
};

// How many clock sources each model has (sources 0 up to the count - 1).
struct ClockSources {
  uint64_t modelId;
  int32_t count;
};

constexpr ClockSources kClockSources[] = {
    {usbAudioModelId(0x194F, 0x0609), 1}, {usbAudioModelId(0x194F, 0x060B), 1},
    {usbAudioModelId(0x194F, 0x060D), 3}, {usbAudioModelId(0x1ED8, 0x020C), 3},
    {usbAudioModelId(0x194F, 0x060F), 4}, {usbAudioModelId(0x1ED8, 0x0210), 4},
};

constexpr uint8_t kClockStatusRequest = 0x43;
// Source n is asked for with 0x0AFF + 0x100 * n, so source 3 gives 0x0DFF.
constexpr uint16_t kClockStatusValueBase = 0x0AFF;
constexpr uint32_t kClockStatusLength = 8;
// The status word and the indicator byte: a shorter reply does not hold them.
constexpr uint32_t kClockStatusLeast = 5;

// A model without a row has no clock sources, so even source 0 is refused for it.
bool supportsClockSource(uint64_t modelId, int32_t clockSource) {
  for (const ClockSources& row : kClockSources) {
    if (row.modelId == modelId) {
      return clockSource >= 0 && clockSource < row.count;
    }
  }
  return false;
}

}  // namespace

// UsbAudioDevice is the first base and takes over the holder before deviceHandle() is passed to
// the bulk channel.
SelvarnUsbDevice::SelvarnUsbDevice(TUsbAudioDeviceHandle&& holder, uint64_t modelId)
    : UsbAudioDevice(std::move(holder), modelId, kFamilyId),
      BulkCommandChannel(deviceHandle(), kBulkInterfaceGuid, "SelvarnUsbDevice"),
      vendorRequestTimeoutMs_(kVendorRequestTimeoutMs) {}

SelvarnUsbDevice::~SelvarnUsbDevice() {
  trace(globalTrace(), kTraceCall, "korsdk::SelvarnUsbDevice::~SelvarnUsbDevice", "destroying");
}

uint8_t SelvarnUsbDevice::GetCurrentAudioMode() {
  return currentAudioMode(*this, kFamilyId, kModes, "korsdk::SelvarnUsbDevice::GetCurrentAudioMode");
}

TLSTATUS SelvarnUsbDevice::SwitchAudioMode(int32_t mode) {
  if (mode < 10 || mode > 13) {
    trace(globalTrace(), kTraceError, "korsdk::SelvarnUsbDevice::SwitchAudioMode", "Invalid mode={}", mode);
    return TLSTATUS_INVALID_PARAMETER;
  }
  // The request carries a zero-based index: mode 12 is sent as 2.
  return sendAudioModeRequest(*this, static_cast<uint16_t>(mode - 10), "korsdk::SelvarnUsbDevice::SwitchAudioMode");
}

TLSTATUS SelvarnUsbDevice::GetClockSourceStatus(int32_t clockSource, uint32_t* status, bool* indicator) {
  constexpr const char* kFunction = "korsdk::SelvarnUsbDevice::GetClockSourceStatus";
  if (!supportsClockSource(GetDeviceTypeId(), clockSource)) {
    trace(globalTrace(), kTraceError, kFunction, "clockSource={} not supported", clockSource);
    return TLSTATUS_NOT_SUPPORTED;
  }
  // The entry is null when the driver library is not loaded.
  if (api().TUSBAUDIO_ClassVendorRequestIn == nullptr) {
    return TLSTATUS_NOT_SUPPORTED;
  }
  uint8_t reply[kClockStatusLength] = {};
  uint32_t received = 0;
  auto value = static_cast<uint16_t>(kClockStatusValueBase + 0x100 * clockSource);
  TLSTATUS result = api().TUSBAUDIO_ClassVendorRequestIn(handle(), TUSBAUDIO_RECIPIENT_DEVICE,
                                                         TUSBAUDIO_REQUEST_VENDOR, kClockStatusRequest, value, 0,
                                                         reply, kClockStatusLength, &received, vendorRequestTimeoutMs_);
  if (result != TLSTATUS_SUCCESS) {
    return result;
  }
  // Checked before either output is written, so a short reply changes neither.
  if (received < kClockStatusLeast) {
    trace(globalTrace(), kTraceError, kFunction, "clockSource={}: reply of {} bytes", clockSource, received);
    return TLSTATUS_UNEXPECTED_DEVICE_RESPONSE;
  }
  // Either output pointer may be null when the caller does not want that value.
  if (status != nullptr) {
    *status = readLe32(reply, 0);
  }
  if (indicator != nullptr) {
    *indicator = reply[4] != 0;
  }
  return TLSTATUS_SUCCESS;
}

}  // namespace korsdk
