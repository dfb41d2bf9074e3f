#include "families/managers/sdkdevicesource.h"

#include "hostinterfaces/devicefamilyhostinterface.h"
#include "hostinterfaces/resultcodes.h"
#include "sdk/base/trace.h"
#include "sdk/base/utf16.h"
#include "sdk/models/devicemodeldb.h"

using namespace Gearbay::Host;

SdkDeviceSource::SdkDeviceSource(korsdk::DeviceEnumeratorInterface& enumerator) : enumerator_(enumerator) {
  for (const std::u16string& guid : korsdk::DeviceModelDb::instance().GetCorvelInterfaceGuids()) {
    modelNames_.append(CoreName64(korsdk::utf16ToUtf8(guid)));
  }
}

SdkDeviceSource::~SdkDeviceSource() { stop(); }

int32_t SdkDeviceSource::start(DeviceFamilyListener* listener) {
  korsdk::globalTrace().setLevel(korsdk::kTraceInfo);
  korsdk::dfuApiTrace().setLevel(korsdk::kTraceInfo);
  if (enumerator_.EnumerateDevices() != TLSTATUS_SUCCESS) return kResultNotAvailable;
  if (listener == nullptr || !listener->hostQuery()) {
    if (enumerator_.EnablePnpNotification() != TLSTATUS_SUCCESS) return kResultNotificationFailed;
    started_ = true;
    lastChangeCount_ = int32_t(enumerator_.GetPnpChangeCount());
  }
  listener_ = listener;
  return kResultSuccess;
}

void SdkDeviceSource::stop() {
  if (started_) {
    enumerator_.DisablePnpNotification();
    started_ = false;
  }
  listener_ = nullptr;
}

int32_t SdkDeviceSource::getCount() {
  if (stale_) {
    enumerator_.EnumerateDevices();
    stale_ = false;
  }
  return int32_t(enumerator_.GetDeviceCount());
}

int32_t SdkDeviceSource::createAdapter(DeviceAdapter** adapter, int32_t) {
  // The SDK's device objects come with its driver layer; until then no index
  // yields one.
  if (adapter != nullptr) *adapter = nullptr;
  return kResultNotFound;
}

void SdkDeviceSource::poll() {
  if (!started_) return;
  int32_t count = int32_t(enumerator_.GetPnpChangeCount());
  if (count == lastChangeCount_) return;
  lastChangeCount_ = count;
  changed();
}

void SdkDeviceSource::requestRescan() { changed(); }

void SdkDeviceSource::changed() {
  stale_ = true;
  if (listener_ != nullptr) listener_->sourceChanged(DeviceFamilyHostInterface::kDevicesChanged);
}

const char* SdkDeviceSource::modelName(int32_t index) {
  return index >= 0 && index < modelNames_.count() ? modelNames_[index].c_str() : nullptr;
}
