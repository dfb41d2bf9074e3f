/*
 * Finds a family's USB devices and watches for their coming and going, both driven by the filters
 * the model database builds for the family. Enumeration turns each kit record into an entry with
 * model, mode and identifiers. Notification keeps one monitor per filter, all reporting to a
 * single listener that raises one atomic count. The monitors are guarded by pnpLock_, but
 * enumeration and reading of the entries take no lock here, so the owner must serialise them.
 */
#include "sdk/enumeration/familyenumeratorimpl.h"

#include <usbkit/usbkit.h>

#include <optional>
#include <string>
#include <utility>

#include "sdk/base/trace.h"
#include "sdk/base/utf16.h"
#include "sdk/models/devicemodeldb.h"

namespace korsdk {
namespace {

constexpr const char* kEnumerate = "FamilyEnumeratorImpl::EnumerateDevices";
constexpr const char* kInfo = "FamilyEnumeratorImpl::GetDeviceInfo";
constexpr const char* kPnp = "FamilyEnumeratorImpl::EnablePnpNotification";

// Releases the kit's list on every path.
struct ListHolder {
  usbkit::UsbDeviceListInterface* list = nullptr;
  // Declared inside the filter loop, the holder frees its list at the end of each round and on
  // early returns; it stays null if the kit gave no list.
  ~ListHolder() {
    if (list != nullptr) {
      list->release();
    }
  }
};

std::string containerIdText(const usbkit::Guid& guid) {
  // A null GUID becomes an empty id, so devices without a container are not mistaken for one unit.
  if (guid.isNull()) {
    return {};
  }
  // One extra character, zeroed beforehand, leaves room for the terminator.
  char text[usbkit::kGuidTextLength + 1] = {};
  UsbKitGet()->guidToText(guid, text);
  return text;
}

}  // namespace

class FamilyEnumeratorImpl::PnpListener final : public usbkit::UsbHotplugListener {
 public:
  explicit PnpListener(std::atomic<uint32_t>& count) : count_(count) {}
  // Arrivals and removals count alike, so a device unplugged and plugged in again adds 2, and a
  // caller comparing counts still notices.
  void deviceArrived(const usbkit::UsbInstanceId&) override { ++count_; }
  void deviceRemoved(const usbkit::UsbInstanceId&) override { ++count_; }

 private:
  std::atomic<uint32_t>& count_;
};

void FamilyEnumeratorImpl::MonitorRelease::operator()(usbkit::UsbHotplugMonitorInterface* monitor) const {
  // Monitors belong to the kit's interface, so they are given back with release() instead of
  // delete.
  monitor->release();
}

// The listener keeps a reference to this object's counter, so it must not outlive the object.
FamilyEnumeratorImpl::FamilyEnumeratorImpl(int32_t familyId)
    : familyId_(familyId), pnpListener_(std::make_unique<PnpListener>(pnpChangeCount_)) {}

// Releases the monitors while the listener and counter they report to still exist.
FamilyEnumeratorImpl::~FamilyEnumeratorImpl() { DisablePnpNotification(); }

// The caller must hold pnpLock_. Monitors go first, then the count returns to zero.
void FamilyEnumeratorImpl::stopMonitorsLocked() {
  monitors_.clear();
  pnpChangeCount_ = 0;
}

TLSTATUS FamilyEnumeratorImpl::EnablePnpNotification() {
  const std::lock_guard<std::mutex> lock(pnpLock_);
  // Arming again starts afresh, so no filter ends up with two monitors.
  stopMonitorsLocked();
  usbkit::UsbKitInterface* kit = UsbKitGet();
  for (const DeviceFilterText& filterText : DeviceModelDb::instance().BuildFamilyDeviceFilters(familyId_)) {
    const std::string text = utf16ToUtf8(filterText.text);
    usbkit::DeviceFilter filter;
    TLSTATUS status = kit->parseFilter(text.data(), text.size(), &filter);
    if (status != usbkit::kOk) {
      trace(globalTrace(), kTraceError, kPnp, "ParseFilterDescription failed, st={:#x}", status);
    } else if (!filter.hasInterfaceGuid) {
      trace(globalTrace(), kTraceError, kPnp, "no driver interface GUID available");
      status = TLSTATUS_NOT_POSSIBLE;
    } else {
      usbkit::UsbHotplugMonitorInterface* monitor = nullptr;
      status = kit->createHotplugMonitor(filter, pnpListener_.get(), &monitor);
      if (status == usbkit::kOk) {
        monitors_.emplace_back(monitor);
        // Skips the shared failure path below, which the three error branches fall into.
        continue;
      }
      trace(globalTrace(), kTraceError, kPnp, "StartUsbPnpNotificator failed, st={:#x}", status);
    }
    // Arming is all or nothing: if the second filter fails, the first one's monitor is released
    // too.
    stopMonitorsLocked();
    return status;
  }
  return TLSTATUS_SUCCESS;
}

void FamilyEnumeratorImpl::DisablePnpNotification() {
  const std::lock_guard<std::mutex> lock(pnpLock_);
  stopMonitorsLocked();
}

// The descriptors belong to the current monitors, so a caller must fetch them again after arming
// or disarming.
std::vector<int> FamilyEnumeratorImpl::PnpDescriptors() const {
  const std::lock_guard<std::mutex> lock(pnpLock_);
  std::vector<int> descriptors;
  for (const Monitor& monitor : monitors_) {
    descriptors.push_back(monitor->descriptor());
  }
  return descriptors;
}

uint32_t FamilyEnumeratorImpl::ServicePnp() {
  // The lock is held while reports are delivered. The listener only touches the atomic count; one
  // that took pnpLock_ would deadlock.
  const std::lock_guard<std::mutex> lock(pnpLock_);
  uint32_t delivered = 0;
  for (const Monitor& monitor : monitors_) {
    delivered += monitor->service();
  }
  return delivered;
}

// Appends to entries_ without clearing it. A filter or list failure ends the run with its status,
// while a single bad device is logged and skipped.
TLSTATUS FamilyEnumeratorImpl::EnumerateDevices() {
  const DeviceModelDb& db = DeviceModelDb::instance();
  usbkit::UsbKitInterface* kit = UsbKitGet();
  for (const DeviceFilterText& filterText : db.BuildFamilyDeviceFilters(familyId_)) {
    const std::string text = utf16ToUtf8(filterText.text);
    usbkit::DeviceFilter filter;
    usbkit::Status status = kit->parseFilter(text.data(), text.size(), &filter);
    if (status != usbkit::kOk) {
      trace(globalTrace(), kTraceError, kEnumerate, "ParseFilterDescription failed, st={:#x}", status);
      return status;
    }
    ListHolder devices;
    status = kit->enumerate(filter, &devices.list);
    if (status != usbkit::kOk) {
      trace(globalTrace(), kTraceError, kEnumerate, "EnumerateUsbDevices failed, st={:#x}", status);
      return status;
    }
    const uint32_t count = devices.list->count();
    for (uint32_t index = 0; index < count; ++index) {
      usbkit::UsbInstanceId identity;
      status = devices.list->instanceId(index, &identity);
      if (status != usbkit::kOk) {
        trace(globalTrace(), kTraceError, kEnumerate, "GetUsbDevInstanceId failed, st={:#x}", status);
        continue;
      }
      // Must precede the cast to 16 bits below, which would turn -1 into 65535 and look up a false
      // id.
      if (identity.vendorId < 0) {
        trace(globalTrace(), kTraceError, kEnumerate, "VendorId not valid");
        continue;
      }
      if (identity.productId < 0) {
        trace(globalTrace(), kTraceError, kEnumerate, "ProductId not valid");
        continue;
      }
      DeviceEntry entry;
      entry.familyId = familyId_;
      entry.modelId = db.LookupModelInfoByUsbVidPid(static_cast<uint16_t>(identity.vendorId),
                                                    static_cast<uint16_t>(identity.productId));
      // The mode comes from the filter that matched, not from the device record.
      entry.mode = filterText.mode;
      const std::optional<DeviceModelDb::ModelInfo> model = db.FindModelInfo(entry.modelId);
      // A device is updatable only if its model is found and lists at least one target.
      entry.firmwareUpdatable = model && !model->targets.empty();
      entry.devicePath = widenLatin1(identity.devicePath);
      entry.instanceId = widenLatin1(identity.instanceId);
      entry.containerId = containerIdText(identity.containerId);
      entry.vendorId = identity.vendorId;
      entry.productId = identity.productId;
      entry.bcdDevice = identity.bcdDevice;
      entries_.push_back(std::move(entry));
    }
  }
  return TLSTATUS_SUCCESS;
}

DeviceInfo FamilyEnumeratorImpl::GetDeviceInfo(uint32_t index) const {
  const DeviceEntry* entry = Entry(index);
  if (entry == nullptr) {
    trace(globalTrace(), kTraceError, kInfo, "invalid deviceIndex={}", index);
    return {};
  }
  // The values fill DeviceInfo by position, so their order must follow its member declarations.
  return {entry->familyId, entry->modelId, entry->mode, entry->firmwareUpdatable};
}

}  // namespace korsdk
