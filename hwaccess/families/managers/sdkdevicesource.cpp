/*
 * Presents the units of a shared device list to the family. A change seen by the poll, or a rescan
 * request, only marks the listing stale and tells the listener; the next getCount enumerates
 * again. After a change, getCount must therefore run before createAdapter, whose indexes refer to
 * the list as last enumerated.
 */
#include "families/managers/sdkdevicesource.h"

#include <new>

#include "families/sdkdevices/bootmodeadapter.h"
#include "families/sdkdevices/sdkdeviceadapter.h"
#include "families/sdkdevices/sdktext.h"
#include "hostinterfaces/devicefamilyhostinterface.h"
#include "hostinterfaces/resultcodes.h"
#include "sdk/base/trace.h"
#include "sdk/models/devicemodeldb.h"

using namespace Gearbay::Host;

SdkDeviceSource::SdkDeviceSource(std::shared_ptr<SdkDeviceList> list) : list_(std::move(list)) {
  for (const std::u16string& guid : korsdk::DeviceModelDb::instance().GetCorvelInterfaceGuids()) {
    modelNames_.append(CoreName64(sdkText(guid)));
  }
}

SdkDeviceSource::~SdkDeviceSource() { stop(); }

int32_t SdkDeviceSource::start(DeviceFamilyListener* listener) {
  korsdk::globalTrace().setLevel(korsdk::kTraceInfo);
  korsdk::dfuApiTrace().setLevel(korsdk::kTraceInfo);
  if (list_->enumerate() != TLSTATUS_SUCCESS) return kResultNotAvailable;
  // A null listener counts as a host that does not watch the bus, so the notification is armed.
  if (listener == nullptr || !listener->hostQuery()) {
    if (list_->enableNotification() != TLSTATUS_SUCCESS) return kResultNotificationFailed;
    started_ = true;
    // The list is shared and may have counted changes already; starting from its present count
    // keeps the first poll from reporting those.
    lastChangeCount_ = int32_t(list_->changeCount());
  }
  listener_ = listener;
  return kResultSuccess;
}

void SdkDeviceSource::stop() {
  // Disarms only what this source armed, and makes a repeated stop harmless.
  if (started_) {
    list_->disableNotification();
    started_ = false;
  }
  listener_ = nullptr;
}

int32_t SdkDeviceSource::getCount() {
  if (stale_) {
    list_->enumerate();
    stale_ = false;
  }
  return int32_t(list_->count());
}

int32_t SdkDeviceSource::createAdapter(DeviceAdapter** adapter, int32_t index) {
  if (adapter == nullptr) return kResultNotFound;
  *adapter = nullptr;
  SdkListedUnit unit;
  if (index < 0 || !list_->unit(uint32_t(index), &unit)) return kResultNotFound;
  // A unit in its bootloader needs no SDK audio device; its adapter is built from the listed data
  // alone.
  if (unit.inBootloader) {
    *adapter = new (std::nothrow) BootModeAdapter(list_, std::move(unit));
    return *adapter != nullptr ? kResultSuccess : kResultNotFound;
  }
  std::unique_ptr<korsdk::UsbAudioDevice> device;
  if (list_->createDevice(unit.containerId, &device) != TLSTATUS_SUCCESS || device == nullptr) return kResultNotFound;
  *adapter = SdkDeviceAdapter::create(std::move(device), list_, std::move(unit));
  return *adapter != nullptr ? kResultSuccess : kResultNotFound;
}

void SdkDeviceSource::poll() {
  // When the host watches the bus, changes come in through requestRescan instead.
  if (!started_) return;
  list_->serviceNotifications();
  int32_t count = int32_t(list_->changeCount());
  if (count == lastChangeCount_) return;
  // Stored before reporting, so a poll made from within the listener does not report the same
  // change twice.
  lastChangeCount_ = count;
  changed();
}

void SdkDeviceSource::requestRescan() { changed(); }

void SdkDeviceSource::changed() {
  // Set before the call, as the listener may ask for the count at once.
  stale_ = true;
  if (listener_ != nullptr) listener_->sourceChanged(DeviceFamilyHostInterface::kDevicesChanged);
}

const char* SdkDeviceSource::modelName(int32_t index) {
  return index >= 0 && index < modelNames_.count() ? modelNames_[index].c_str() : nullptr;
}
