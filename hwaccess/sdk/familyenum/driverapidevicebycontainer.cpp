/*
 * Walks the driver API's present list and opens one unit after another until one reports the
 * wanted container id, handing that open handle to the caller.
 */
#include "sdk/familyenum/driverapidevicebycontainer.h"

#include <string>

#include "sdk/base/trace.h"
#include "sdk/familyenum/containeridtext.h"

namespace korsdk {

DriverApiDeviceResult openDriverApiDeviceByContainerId(const TUsbAudioApiHandlePtr& api,
                                                       std::string_view containerText) {
  constexpr std::string_view kFunction = "korsdk::FamilyEnumerator::CreateDeviceObj";
  DriverApiDeviceResult result;
  if (!api || containerText.empty()) {
    return result;
  }
  // A library without this function counts as having no devices, so the search ends as not found.
  const auto getDeviceCount = api->api().TUSBAUDIO_GetDeviceCount;
  const uint32_t count = getDeviceCount != nullptr ? getDeviceCount() : 0;
  for (uint32_t index = 0; index < count; ++index) {
    // Made anew in each round, so a unit that does not match is not kept.
    TUsbAudioDeviceHandle holder(api);
    if (uint32_t status = holder.OpenByIndex(index); status != TLSTATUS_SUCCESS) {
      // A unit that went away since the list was refreshed must not hide the
      // others.
      trace(globalTrace(), kTraceWarning, kFunction, "OpenByIndex({}) failed, st={:#x}", index, status);
      continue;
    }
    std::string driverText;
    if (uint32_t status = holder.GetContainerIdUtf8(driverText); status != TLSTATUS_SUCCESS) {
      trace(globalTrace(), kTraceWarning, kFunction, "TUSBAUDIO_GetDeviceContainerIdString({}) failed, st={:#x}",
            index, status);
      continue;
    }
    if (containerIdTextsMatch(driverText, containerText)) {
      // The matching unit is already open, so its handle is moved out instead of being opened a
      // second time.
      result.holder.emplace(std::move(holder));
      result.status = TLSTATUS_SUCCESS;
      return result;
    }
  }
  return result;
}

}  // namespace korsdk
