/*
 * Turns a filter text into a list of device identities and answers queries by index against it.
 * EnumerateDevices parses and checks the text, asks the kit for the matching devices and copies
 * their identities into devices_, so the kit's list can be released before the call returns. The
 * other methods read that copy alone, which means an index holds only until the next enumeration.
 */
#include "sdk/dfu/port/dfuenumeratorportusbdfu.h"

#include <cstring>

#include <usbkit/usbkit.h>

#include "sdk/base/trace.h"
#include "sdk/dfu/port/dfudeviceportusbdfu.h"

namespace tldfu {

namespace {

constexpr const char* kEnumerateName = "tldfu::DfuEnumeratorPortUsbDfu::EnumerateDevices";
constexpr const char* kFilterName = "tldfu::DfuEnumeratorPortUsbDfu::CreateDfuDeviceFilter";
constexpr const char* kCompareName = "tldfu::DfuEnumeratorPortUsbDfu::CompareDeviceInstance";

using korsdk::globalTrace;
using korsdk::kTraceError;

// Succeeds only when the text parses and gives both an id and an interface GUID: a GUID alone ends
// in TLSTATUS_INVALID_FORMAT, ids alone in TLSTATUS_INVALID_CONFIGURATION. The text must not be
// null, since strlen reads it; EnumerateDevices checks that first.
TLSTATUS createDfuDeviceFilter(const char* text, usbkit::DeviceFilter& filter) {
  usbkit::UsbKitInterface& kit = *UsbKitGet();
  const TLSTATUS status = kit.parseFilter(text, std::strlen(text), &filter);
  if (status != usbkit::kOk) {
    korsdk::trace(globalTrace(), kTraceError, kFilterName, "ParseFilterDescription failed, st={:#x}", status);
    return status;
  }
  if (filter.idCount == 0) {
    korsdk::trace(globalTrace(), kTraceError, kFilterName, "no valid VID/PID filter specified");
    return TLSTATUS_INVALID_FORMAT;
  }
  if (!filter.hasInterfaceGuid) {
    korsdk::trace(globalTrace(), kTraceError, kFilterName, "No DriverInterfaceGuidString, invalid configuration");
    return TLSTATUS_INVALID_CONFIGURATION;
  }
  return TLSTATUS_SUCCESS;
}

}  // namespace

TLSTATUS DfuEnumeratorPortUsbDfu::EnumerateDevices(const char* deviceFilterDescription, uint32_t /*flags*/) {
  if (deviceFilterDescription == nullptr) {
    korsdk::trace(globalTrace(), kTraceError, kEnumerateName, "{} is nullptr", "deviceFilterDescription");
    return TLSTATUS_INVALID_PARAMETER;
  }
  // Cleared before parsing, so a bad filter or a failed enumeration leaves a count of 0 instead of
  // stale devices. A null text returns earlier and keeps the previous list.
  devices_.clear();
  usbkit::DeviceFilter filter;
  TLSTATUS status = createDfuDeviceFilter(deviceFilterDescription, filter);
  if (status != TLSTATUS_SUCCESS) {
    korsdk::trace(globalTrace(), kTraceError, kEnumerateName, "CreateDfuDeviceFilter failed, st={:#x}", status);
    return status;
  }
  usbkit::UsbDeviceListInterface* list = nullptr;
  status = UsbKitGet()->enumerate(filter, &list);
  if (status != usbkit::kOk) {
    korsdk::trace(globalTrace(), kTraceError, kEnumerateName, "EnumerateUsbDevices failed, st={:#x}", status);
    return status;
  }
  const uint32_t count = list->count();
  for (uint32_t index = 0; index < count; ++index) {
    usbkit::UsbInstanceId identity;
    status = list->instanceId(index, &identity);
    if (status != usbkit::kOk) {
      korsdk::trace(globalTrace(), kTraceError, kEnumerateName, "GetUsbDevInstanceId failed, st={:#x}", status);
      // One failed identity voids the whole result: if the third of five fails, the two already
      // stored are dropped. This early return skips the release after the loop, so the list is
      // released here as well.
      devices_.clear();
      list->release();
      return status;
    }
    devices_.push_back(identity);
  }
  list->release();
  return TLSTATUS_SUCCESS;
}

uint32_t DfuEnumeratorPortUsbDfu::GetDeviceCount() const { return static_cast<uint32_t>(devices_.size()); }

TLSTATUS DfuEnumeratorPortUsbDfu::GetDeviceIdentity(uint32_t deviceIndex, usbkit::UsbInstanceId& identity) const {
  if (deviceIndex >= devices_.size()) {
    return TLSTATUS_INVALID_INDEX;
  }
  identity = devices_[deviceIndex];
  return TLSTATUS_SUCCESS;
}

TLSTATUS DfuEnumeratorPortUsbDfu::CompareDeviceInstance(uint32_t deviceIndex,
                                                        const DfuDevicePortInterface& devicePort) const {
  if (deviceIndex >= devices_.size()) {
    korsdk::trace(globalTrace(), kTraceError, kCompareName, "invalid deviceIndex {}", deviceIndex);
    return TLSTATUS_INVALID_INDEX;
  }
  // The instance id belongs to the USB port class, not to the interface, so a port of another
  // class is a bad parameter rather than a mismatch.
  const auto* usbPort = dynamic_cast<const DfuDevicePortUsbDfu*>(&devicePort);
  if (usbPort == nullptr) {
    korsdk::trace(globalTrace(), kTraceError, kCompareName, "invalid device type");
    return TLSTATUS_INVALID_PARAMETER;
  }
  // The match is exact and case-sensitive. A port's id is empty until it is opened, so an unopened
  // port does not match an entry that has an id.
  return std::strcmp(devices_[deviceIndex].instanceId, usbPort->InstanceId().c_str()) == 0 ? TLSTATUS_SUCCESS
                                                                                           : TLSTATUS_NO_MATCH;
}

}  // namespace tldfu
