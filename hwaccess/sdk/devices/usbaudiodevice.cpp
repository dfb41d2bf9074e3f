/*
 * Forwards queries to the function table of the family's driver library and turns the driver's
 * fixed-size records and buffers into the SDK's strings and flags. An entry may be null in that
 * table, so the methods that call the driver test theirs first and answer TLSTATUS_NOT_SUPPORTED.
 */
#include "sdk/devices/usbaudiodevice.h"

#include <utility>

namespace korsdk {

namespace {

constexpr uint32_t kContainerIdCapacity = 64;

// A driver text field of the properties record, up to its terminator or its end.
std::u16string fieldText(const char16_t (&field)[TUSBAUDIO_PROPERTY_TEXT_LENGTH]) {
  std::u16string_view text(field, TUSBAUDIO_PROPERTY_TEXT_LENGTH);
  // A field filled to its last unit has no terminator: find then gives npos and substr takes the
  // whole field, without reading past the array.
  return std::u16string(text.substr(0, text.find(u'\0')));
}

}  // namespace

UsbAudioDevice::UsbAudioDevice(TUsbAudioDeviceHandle&& holder, uint64_t modelId, int32_t familyId)
    : Device(modelId, familyId), holder_(std::move(holder)) {}

TLSTATUS UsbAudioDevice::GetDeviceProperties(UsbDeviceProperties& properties) {
  if (api().TUSBAUDIO_GetDeviceProperties == nullptr) {
    return TLSTATUS_NOT_SUPPORTED;
  }
  // The driver fills a local record, so a failed call leaves the caller's properties as they were.
  TUsbAudioDeviceProperties record{};
  TLSTATUS status = api().TUSBAUDIO_GetDeviceProperties(handle(), &record);
  if (status != TLSTATUS_SUCCESS) {
    return status;
  }
  properties.vendorId = record.vendorId;
  properties.productId = record.productId;
  properties.bcdDevice = record.revisionNumber;
  properties.serialNumberString = fieldText(record.serialNumberString);
  properties.manufacturerString = fieldText(record.manufacturerString);
  properties.productString = fieldText(record.productString);
  properties.flags = record.flags;
  return TLSTATUS_SUCCESS;
}

TLSTATUS UsbAudioDevice::GetChannelIndexForChannelId(const std::u16string& channelId, bool* isInput,
                                                     uint32_t* channelIndex) {
  if (api().TUSBAUDIO_GetChannelIndexForChannelIdString == nullptr) {
    if (isInput != nullptr) {
      *isInput = false;
    }
    return TLSTATUS_NOT_SUPPORTED;
  }
  // The driver writes a 32-bit word here; handing it the caller's bool instead would let it write
  // past that object.
  uint32_t inputWord = 0;
  TLSTATUS status =
      api().TUSBAUDIO_GetChannelIndexForChannelIdString(handle(), channelId.c_str(), &inputWord, channelIndex);
  // Set on failure too: the word starts at 0, so the caller reads false unless the driver wrote
  // something else.
  if (isInput != nullptr) {
    *isInput = inputWord != 0;
  }
  return status;
}

TLSTATUS UsbAudioDevice::GetChannelIdString(uint32_t channelIndex, char16_t* buffer, uint32_t capacity) {
  if (api().TUSBAUDIO_GetChannelIdString == nullptr) {
    return TLSTATUS_NOT_SUPPORTED;
  }
  return api().TUSBAUDIO_GetChannelIdString(handle(), static_cast<uint8_t>(channelIndex), buffer, capacity);
}

TLSTATUS UsbAudioDevice::GetDeviceId(std::u16string& /*deviceId*/) { return TLSTATUS_NOT_SUPPORTED; }

TLSTATUS UsbAudioDevice::GetContainerIdString(std::u16string& containerId) {
  if (api().TUSBAUDIO_GetDeviceContainerIdString == nullptr) {
    return TLSTATUS_NOT_SUPPORTED;
  }
  char16_t buffer[kContainerIdCapacity] = {};
  TLSTATUS status = api().TUSBAUDIO_GetDeviceContainerIdString(handle(), buffer, kContainerIdCapacity);
  if (status != TLSTATUS_SUCCESS) {
    return status;
  }
  // Reached on success alone, so containerId keeps its old text when the driver fails.
  std::u16string_view text(buffer, kContainerIdCapacity);
  containerId = std::u16string(text.substr(0, text.find(u'\0')));
  return TLSTATUS_SUCCESS;
}

}  // namespace korsdk
