#include "families/managers/devicefamilymanager.h"

#include <vector>

#include "core/runtime/corefourcc.h"
#include "hostinterfaces/resultcodes.h"

using namespace Gearbay::Host;

DeviceFamilyManager::DeviceFamilyManager(DeviceSource* source, bool keepDevices)
    : keepDevices_(keepDevices), source_(source) {}

DeviceFamilyManager::~DeviceFamilyManager() {
  closeAll();
  removeAll();
  delete source_;
}

void* DeviceFamilyManager::queryInterface(uint32_t code) {
  if (code == coreFourCC("AuDM") || code == coreFourCC("DfDM") || code == coreFourCC("DeFM")) return this;
  return nullptr;
}

void DeviceFamilyManager::setValue(ValueRequest*) {
  // Forwarded to the source's control object; no source offers one.
}

void DeviceFamilyManager::getValue(ValueRequest* request) {
  std::lock_guard guard(lock_);
  auto* asked = requestAs<InterfaceRequest>(request, kInterfaceRequestKind);
  if (asked != nullptr && asked->code == kDeviceExtensionCode && asked->out != nullptr && source_ != nullptr) {
    *asked->out = source_->getExtension();
  }
}

int32_t DeviceFamilyManager::attach(DeviceFamilyHostInterface* host) {
  std::lock_guard guard(lock_);
  host_ = host;
  if (source_ == nullptr) return kResultNotAvailable;
  if (int32_t result = source_->start(this); result != 0) return result;
  if (source_->getControl() != nullptr) {
    familyFlags_ |= 1;
  } else {
    familyFlags_ &= ~1;
  }
  refresh();
  return kResultSuccess;
}

void DeviceFamilyManager::detach() {
  std::lock_guard guard(lock_);
  closeAll();
  removeAll();
  deviceUnderUpdate_ = nullptr;
  if (source_ != nullptr) source_->stop();
  host_ = nullptr;
}

void DeviceFamilyManager::poll() {
  std::lock_guard guard(lock_);
  CoreObjectList::poll();
  pollSource();
}

void DeviceFamilyManager::pollSource() {
  if (source_ != nullptr && !updating_) source_->poll();
}

int32_t DeviceFamilyManager::getDeviceCount() {
  std::lock_guard guard(lock_);
  return children_.count();
}

HostDeviceInterface* DeviceFamilyManager::getDevice(int32_t index) {
  std::lock_guard guard(lock_);
  return CoreObjectList::getDevice(index);
}

const char* DeviceFamilyManager::getModelName(int32_t index) {
  std::lock_guard guard(lock_);
  if (source_ == nullptr || index >= source_->modelNameCount()) return nullptr;
  if (index < 0) return "";
  return source_->modelName(index);
}

int32_t DeviceFamilyManager::requestRescan() {
  std::lock_guard guard(lock_);
  if (source_ != nullptr) source_->requestRescan();
  return kResultSuccess;
}

int32_t DeviceFamilyManager::findDevice(FindDeviceRequest* request, const char* channelId) {
  std::lock_guard guard(lock_);
  for (int32_t i = 0; i < children_.count(); ++i) {
    HardwareDevice* candidate = device(i);
    if (candidate != nullptr && candidate->isAvailable() && candidate->match(request, channelId)) {
      if (request != nullptr) request->deviceIndex = i;
      return kResultSuccess;
    }
  }
  return kResultNotFound;
}

void DeviceFamilyManager::refreshIfUpdating() {
  std::lock_guard guard(lock_);
  if (deviceUnderUpdate_ != nullptr && refresh() && host_ != nullptr) {
    host_->familyChanged(this, DeviceFamilyHostInterface::kDevicesChanged);
  }
}

bool DeviceFamilyManager::refresh() {
  std::lock_guard guard(lock_);
  return keepDevices_ ? updateDevices() : rescanDevices();
}

void DeviceFamilyManager::setUpdating(bool updating) {
  std::lock_guard guard(lock_);
  updating_ = updating;
}

void DeviceFamilyManager::setDeviceUnderUpdate(HardwareDevice* device) {
  std::lock_guard guard(lock_);
  deviceUnderUpdate_ = device;
}

void DeviceFamilyManager::closeAll() {
  for (int32_t i = 0; i < children_.count(); ++i) {
    if (HardwareDevice* listed = device(i)) listed->close();
  }
}

HardwareDevice* DeviceFamilyManager::findOrCreateDevice(DeviceAdapter* adapter, const DeviceInfoRecord& record) {
  (void)adapter;
  if (record.deviceId.empty()) return nullptr;
  for (int32_t i = 0; i < children_.count(); ++i) {
    HardwareDevice* listed = device(i);
    if (listed != nullptr && listed->deviceId == record.deviceId.view()) {
      // A device that is open keeps the adapter it has.
      return listed->isAvailable() ? nullptr : listed;
    }
  }
  // The device under update may come back under another identity (its
  // bootloader, say). Only the same unit may take its place: a second unit of
  // the model plugged in meanwhile is a device of its own.
  if (deviceUnderUpdate_ != nullptr && deviceUnderUpdate_->modelTypeId() == record.typeId &&
      !record.serial.empty() && deviceUnderUpdate_->path == record.serial.view()) {
    deviceUnderUpdate_->takeDeviceId(record.deviceId.c_str());
    return deviceUnderUpdate_;
  }
  HardwareDevice* made = createDevice(record);
  if (made == nullptr) return nullptr;
  made->startServing();
  if (!children_.append(made)) {
    made->release();
    return nullptr;
  }
  return made;
}

void DeviceFamilyManager::attachAndOpen(HardwareDevice* target, DeviceAdapter* adapter) {
  target->attachAdapter(adapter);
  target->setState(HardwareDevice::kNew);
  target->openStep();
}

bool DeviceFamilyManager::rescanDevices() {
  closeAll();
  int32_t n = source_->getCount();
  if (n <= 0) return true;
  bool ok = true;
  for (int32_t i = 0; i < n; ++i) {
    DeviceAdapter* adapter = nullptr;
    if (source_->createAdapter(&adapter, i) != 0 || adapter == nullptr) {
      ok = false;
      continue;
    }
    DeviceInfoRecord record;
    HardwareDevice* target = adapter->readInfo(&record) == 0 ? findOrCreateDevice(adapter, record) : nullptr;
    if (target == nullptr || target->hasAdapter()) {
      delete adapter;
      continue;
    }
    attachAndOpen(target, adapter);
  }
  return ok;
}

bool DeviceFamilyManager::updateDevices() {
  const int32_t listed = children_.count();
  std::vector<uint8_t> seen(size_t(listed), 0);
  int32_t n = source_->getCount();
  bool ok = true;
  for (int32_t i = 0; i < n; ++i) {
    DeviceAdapter* adapter = nullptr;
    if (source_->createAdapter(&adapter, i) != 0 || adapter == nullptr) {
      ok = false;
      continue;
    }
    DeviceInfoRecord record;
    if (adapter->readInfo(&record) != 0) {
      ok = false;
      delete adapter;
      continue;
    }
    int32_t match = -1;
    for (int32_t d = 0; d < listed && match < 0; ++d) {
      if (device(d) != nullptr && device(d)->deviceId == record.deviceId.view()) match = d;
    }
    if (match >= 0) {
      seen[size_t(match)] = 1;
      HardwareDevice* known = device(match);
      if (known->isAvailable() || known->hasAdapter()) {
        delete adapter;
      } else {
        attachAndOpen(known, adapter);
      }
      continue;
    }
    HardwareDevice* target = findOrCreateDevice(adapter, record);
    if (target == nullptr) {
      ok = false;
      delete adapter;
    } else if (target->hasAdapter()) {
      delete adapter;
    } else {
      attachAndOpen(target, adapter);
    }
    for (int32_t d = 0; d < listed; ++d) {
      if (device(d) == target) seen[size_t(d)] = 1;
    }
  }
  for (int32_t d = 0; d < listed; ++d) {
    if (!seen[size_t(d)] && device(d) != nullptr && device(d)->hasAdapter()) device(d)->close();
  }
  return ok;
}

bool DeviceFamilyManager::hostQuery() { return host_ != nullptr && host_->hostQuery(); }

void DeviceFamilyManager::sourceChanged(int32_t code) {
  std::lock_guard guard(lock_);
  if (code == DeviceFamilyHostInterface::kDevicesChanged && (refreshWhileUpdating() || !updating_)) refresh();
  if (host_ != nullptr) host_->familyChanged(this, code);
}

HostServicesInterface* DeviceFamilyManager::getHostServices() {
  return host_ != nullptr ? host_->getHostServices() : nullptr;
}
