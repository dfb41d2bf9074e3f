#include "hardwaredevicefamilymanager.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#include "busdevice.h"
#include "devicefamily.h"
#include "familyfailure.h"
#include "foundation/messaging/message.h"
#include "foundation/text/variant.h"
#include "foundation/urls/url.h"
#include "hostinterfaces/classinfobundle.h"
#include "hostinterfaces/fourcc.h"
#include "publishedserver.h"
#include "qel/coreplugins.h"
#include "qel/systemservice.h"
#include "qel/text.h"

namespace Gearbay {

QEL_DEFINE_CLASS(HardwareDeviceFamilyManager, QEL::Object, "HardwareDeviceFamilyManager");

namespace {

constexpr const char* kUpdateDevices = "updateDevices";
constexpr const char* kUpdateDeviceFlags = "updateDeviceFlags";

std::string utf8Of(const QEL::String& text) {
  std::string buffer(size_t(text.length()) * 3 + 1, '\0');
  int written = text.object()->writeBytes(QEL::kEncodingUtf8, buffer.data(), int(buffer.size()), 0);
  buffer.resize(written > 0 ? size_t(written) : 0);
  return buffer;
}

std::string deploymentFolder() {
  QEL::Url location;
  if (!QELGetSystem()->getLocation(location, QEL::SystemFolder::kDeployment)) {
    return {};
  }
  char buffer[4096] = {};
  location.toPosixPath(buffer, int(sizeof(buffer)));
  return buffer;
}

// A family whose 'Ctor' request answers an object is told its class record.
void announceClassInfo(Host::DeviceFamilyManagerInterface& family, const QEL::CoreClassInfo& info) {
  void* answered = nullptr;
  Host::InterfaceRequest request(Host::kConstructorHookCode, &answered);
  family.getValue(&request.header);
  if (answered != nullptr) {
    static_cast<Host::ClassInfoReceiver*>(answered)->setClassInfo(&info);
  }
}

}  // namespace

HardwareDeviceFamilyManager::HardwareDeviceFamilyManager() : networkManager_(ZUGetNetworkManager()) {
  families_.setOwning(true);
  busDevices_.setOwning(true);
}

HardwareDeviceFamilyManager::~HardwareDeviceFamilyManager() {
  // The families go before the signals are forgotten: one that still reports
  // while it is detached posts to this manager. Published devices are withdrawn
  // so that no server outlives the bus device whose key it carries.
  releaseFamilies();
  forgetSignals();
}

bool HardwareDeviceFamilyManager::hostQuery() {
  return delegate_ != nullptr && delegate_->hostQuery();
}

int32_t HardwareDeviceFamilyManager::familyChanged(Host::DeviceFamilyManagerInterface* family, int32_t code) {
  if (code == kDevicesChanged) {
    QEL::post(asObserver(), updateDelay_, QEL::MutableCString(kUpdateDevices));
  }
  if (delegate_ != nullptr) {
    delegate_->familyChanged(family, code);
  }
  return 0;
}

int32_t HardwareDeviceFamilyManager::deviceChanged(Host::DeviceFamilyManagerInterface* family,
                                                   Host::HostDeviceInterface* device, int32_t code) {
  if (code == kDeviceFlagsChanged && device != nullptr) {
    if (QELGetThreadSelfID() == QELGetMainThread()) {
      if (BusDevice* busDevice = findBusDevice(device)) {
        updateDeviceFlags(*busDevice);
      }
    } else {
      // Off the main thread only the device is asked; the lists are left alone.
      Host::DeviceDescription description;
      device->getDescription(&description);
      QEL::Variant identifier;
      identifier.setString(QEL::String(description.deviceId, QEL::kEncodingUtf8));
      QEL::post(asObserver(), -1, QEL::MutableCString(kUpdateDeviceFlags), identifier);
    }
  }
  return delegate_ != nullptr ? delegate_->deviceChanged(family, device, code) : 0;
}

Host::HostServicesInterface* HardwareDeviceFamilyManager::getHostServices() {
  return delegate_ != nullptr ? delegate_->getHostServices() : nullptr;
}

void HardwareDeviceFamilyManager::loadFamilies(FamilyManagerDelegate* delegate, const ClassFilter& filter,
                                               const std::string& location) {
  delegate_ = delegate;
  publishMode_ = 1;
  std::string folder = location.empty() ? deploymentFolder() : location;
  if (!folder.empty()) {
    if (folder.back() != '/') {
      folder += '/';
    }
    folder += "hwaccess";
    QELScanCorePlugIns(folder.c_str());
  }
  QEL::IPlugInClassList* classes = QELGetPlugInManager()->getClassesOfCategory(Host::kHardwareFamilyCategory);
  // The list is live: a family's start may register further classes.
  for (int i = 0; classes != nullptr && i < classes->count(); ++i) {
    QEL::IPlugInClassDescription* description = classes->getClass(i);
    if (description != nullptr && (!filter || filter(*description))) {
      loadFamily(*description);
    }
  }
  updateDevices();
}

void HardwareDeviceFamilyManager::loadFamily(QEL::IPlugInClassDescription& description) {
  QEL::ICoreClassInstance* instance = nullptr;
  QELGetPlugInManager()->createInstance(description.getClassID(), QEL::ICoreClassInstance::iid,
                                        reinterpret_cast<void**>(&instance));
  if (instance == nullptr) {
    return;
  }
  const QEL::CoreClassInfo* info = instance->getClassInfo();
  const std::string name = info != nullptr && info->displayName != nullptr ? info->displayName : "(unnamed)";
  // Every call into the plug-in is guarded: nothing it throws crosses over.
  Host::DeviceFamilyManagerInterface* family = nullptr;
  try {
    family = info != nullptr && info->factory != nullptr
                 ? static_cast<Host::DeviceFamilyManagerInterface*>(info->factory(Host::kDeviceFamilyManagerCode))
                 : nullptr;
  } catch (...) {
    logFamilyFailure(name, "factory");
    family = nullptr;
  }
  if (family == nullptr) {
    instance->release();
    return;
  }
  int32_t attached = -1;
  const char* step = "class record";
  try {
    announceClassInfo(*family, *info);
    step = "attach";
    attached = family->attach(this);
  } catch (...) {
    logFamilyFailure(name, step);
    attached = -1;
  }
  if (attached != 0) {
    try {
      family->release();
    } catch (...) {
      logFamilyFailure(name, "release");
    }
    instance->release();
    return;
  }
  families_.add(new DeviceFamily(instance, family, name));
}

void HardwareDeviceFamilyManager::pollFamilies() {
  releaseLeftFamilies();
  std::vector<DeviceFamily*> failed;
  for (int i = 0; i < families_.count(); ++i) {
    auto* family = static_cast<DeviceFamily*>(families_.at(i));
    try {
      family->family()->poll();
    } catch (...) {
      logFamilyFailure(family->name(), "poll");
      failed.push_back(family);
    }
  }
  dropFamilies(failed);
  if (!failed.empty() && delegate_ != nullptr) {
    delegate_->devicesUpdated();
  }
}

void HardwareDeviceFamilyManager::noteDeviceFailure(const BusDevice& busDevice, std::vector<DeviceFamily*>& failed) const {
  DeviceFamily* owner = familyOf(busDevice.family);
  if (owner != nullptr && std::find(failed.begin(), failed.end(), owner) == failed.end()) {
    logFamilyFailure(owner->name(), "device");
    failed.push_back(owner);
  }
}

void HardwareDeviceFamilyManager::dropFamilies(const std::vector<DeviceFamily*>& failed) {
  for (DeviceFamily* family : failed) {
    dropFamily(*family);
  }
}

void HardwareDeviceFamilyManager::dropFamily(DeviceFamily& family) {
  // Its devices go first: they point into the family's lists.
  bool updating = false;
  for (int i = busDevices_.count() - 1; i >= 0; --i) {
    BusDevice* busDevice = busDeviceAt(i);
    if (busDevice->family == family.family()) {
      try {
        publishDevice(*busDevice, true);
      } catch (...) {
        logFamilyFailure(family.name(), "device");
      }
      busDevices_.remove(busDevice);
      if (busDevice->updatesHeld > 0) {
        updating = true;
        leavingDevices_.push_back(busDevice);
      } else {
        busDevice->release();
      }
    }
  }
  families_.remove(&family);
  if (updating) {
    leavingFamilies_.push_back(&family);
  } else {
    family.release();  // detaches and releases it
  }
}

void HardwareDeviceFamilyManager::releaseLeftFamilies() {
  for (size_t f = leavingFamilies_.size(); f-- > 0;) {
    DeviceFamily* family = leavingFamilies_[f];
    const auto ofFamily = [family](const BusDevice* busDevice) { return busDevice->family == family->family(); };
    if (std::any_of(leavingDevices_.begin(), leavingDevices_.end(), [&](const BusDevice* busDevice) {
          return ofFamily(busDevice) && busDevice->updatesHeld > 0;
        })) {
      continue;
    }
    for (size_t d = leavingDevices_.size(); d-- > 0;) {
      if (ofFamily(leavingDevices_[d])) {
        leavingDevices_[d]->release();
        leavingDevices_.erase(leavingDevices_.begin() + static_cast<std::ptrdiff_t>(d));
      }
    }
    leavingFamilies_.erase(leavingFamilies_.begin() + static_cast<std::ptrdiff_t>(f));
    family->release();  // detaches and releases it
  }
}

void HardwareDeviceFamilyManager::updateDevices() {
  std::vector<DeviceFamily*> failed;
  for (int f = 0; f < families_.count(); ++f) {
    auto* owner = static_cast<DeviceFamily*>(families_.at(f));
    Host::DeviceFamilyManagerInterface* family = owner->family();
    try {
      // The count is read again after every device: a family may grow meanwhile.
      for (int32_t j = 0; j < family->getDeviceCount(); ++j) {
        Host::HostDeviceInterface* device = family->getDevice(j);
        if (device != nullptr && findBusDevice(device) == nullptr) {
          busDevices_.add(new BusDevice(family, device, busDevices_.count()));
        }
      }
    } catch (...) {
      logFamilyFailure(owner->name(), "device list");
      failed.push_back(owner);
    }
  }
  dropFamilies(failed);
  failed.clear();
  for (int i = 0; i < busDevices_.count(); ++i) {
    try {
      publishDevice(*busDeviceAt(i), false);
    } catch (...) {
      noteDeviceFailure(*busDeviceAt(i), failed);
    }
  }
  dropFamilies(failed);
  if (delegate_ != nullptr) {
    delegate_->devicesUpdated();
  }
}

void HardwareDeviceFamilyManager::publishDevice(BusDevice& busDevice, bool withdraw) {
  Host::HostDeviceInterface& device = *busDevice.device;
  if (withdraw) {
    // The server goes before the device is asked anything: one that throws
    // must not leave a server whose key outlives the record.
    withdrawDevice(busDevice);
    return;
  }
  bool available = device.isAvailable();
  uint32_t stateFlags = device.getStateFlags();
  const void* key = busDevice.serverKey();
  void* context = device.getServerContext();

  if (available && !withdraw) {
    Host::DeviceDescription description;
    device.getDescription(&description);
    if (busDevice.published) {
      return;
    }
    std::string name = PublishedServer::name(description.name, description.firmwareVersion, device.getFlags());
    Deziv::LocalServerRecord record;
    record.name = name.c_str();
    record.category = PublishedServer::category(device.getDeviceType());
    record.classId = description.classId != nullptr ? description.classId : "";
    record.deviceId = description.deviceId != nullptr ? description.deviceId : "";
    record.flags = PublishedServer::flags(stateFlags, description.flags);
    uint32_t serverId = 0;
    if (networkManager_->publish(&serverId, key, &record, publishMode_, context) == Deziv::kOk) {
      busDevice.published = true;
      busDevice.publishedKey = key;
      device.setServerId(serverId);
    }
    return;
  }
  withdrawDevice(busDevice);
}

void HardwareDeviceFamilyManager::withdrawDevice(BusDevice& busDevice) {
  if (busDevice.published) {
    networkManager_->withdraw(busDevice.publishedKey);
    busDevice.published = false;
    busDevice.device->setServerId(0);
  }
}

void HardwareDeviceFamilyManager::updateDeviceFlags(BusDevice& busDevice) {
  if (!busDevice.published) {
    return;
  }
  Host::HostDeviceInterface& device = *busDevice.device;
  const void* key = busDevice.serverKey();
  Host::DeviceDescription description;
  device.getDescription(&description);
  uint32_t flags = PublishedServer::changedFlags(device.getStateFlags(), description.flags);
  networkManager_->updateFlags(key, device.getServerContext(), &flags);
}

BusDevice* HardwareDeviceFamilyManager::findBusDevice(Host::HostDeviceInterface* device) const {
  for (int i = 0; i < busDevices_.count(); ++i) {
    if (busDeviceAt(i)->device == device) {
      return busDeviceAt(i);
    }
  }
  return nullptr;
}

BusDevice* HardwareDeviceFamilyManager::findBusDeviceById(const std::string& deviceId) const {
  for (int i = 0; i < busDevices_.count(); ++i) {
    Host::DeviceDescription description;
    busDeviceAt(i)->device->getDescription(&description);
    if (description.deviceId != nullptr && deviceId == description.deviceId) {
      return busDeviceAt(i);
    }
  }
  return nullptr;
}

void HardwareDeviceFamilyManager::updateDeviceFlagsOf(const std::string& deviceId) {
  // Every device is asked for its identity here, on the main loop: one that
  // throws drops its family, like a family that throws from its poll.
  std::vector<DeviceFamily*> failed;
  for (int i = 0; i < busDevices_.count(); ++i) {
    BusDevice& busDevice = *busDeviceAt(i);
    try {
      Host::DeviceDescription description;
      busDevice.device->getDescription(&description);
      if (description.deviceId != nullptr && deviceId == description.deviceId) {
        updateDeviceFlags(busDevice);
        break;
      }
    } catch (...) {
      noteDeviceFailure(busDevice, failed);
    }
  }
  dropFamilies(failed);
  if (!failed.empty() && delegate_ != nullptr) {
    delegate_->devicesUpdated();
  }
}

void HardwareDeviceFamilyManager::releaseFamilies() {
  for (int i = 0; i < busDevices_.count(); ++i) {
    try {
      publishDevice(*busDeviceAt(i), true);
    } catch (...) {
      const DeviceFamily* owner = familyOf(busDeviceAt(i)->family);
      logFamilyFailure(owner != nullptr ? owner->name() : std::string("(unknown)"), "device");
    }
  }
  // Bus devices point into the families' lists: they go first. The updates
  // have been joined by now, so dropped families go whatever they held.
  busDevices_.removeAll();
  for (BusDevice* busDevice : leavingDevices_) {
    busDevice->release();
  }
  leavingDevices_.clear();
  families_.removeAll();
  for (DeviceFamily* family : leavingFamilies_) {
    family->release();
  }
  leavingFamilies_.clear();
  delegate_ = nullptr;
}

void HardwareDeviceFamilyManager::notify(QEL::ISubject* subject, QEL::IMessage* message) {
  if (QEL::isMessageName(*message, kUpdateDevices)) {
    updateDevices();
  } else if (QEL::isMessageName(*message, kUpdateDeviceFlags)) {
    QEL::String identifier;
    static_cast<const QEL::Variant&>(message->getArg(0)).toString(identifier);
    updateDeviceFlagsOf(utf8Of(identifier));
  } else {
    QEL::Object::notify(subject, message);
  }
}

DeviceFamily* HardwareDeviceFamilyManager::familyOf(const Host::DeviceFamilyManagerInterface* family) const {
  for (int i = 0; i < families_.count(); ++i) {
    auto* owner = static_cast<DeviceFamily*>(families_.at(i));
    if (owner->family() == family) {
      return owner;
    }
  }
  return nullptr;
}

Host::DeviceFamilyManagerInterface* HardwareDeviceFamilyManager::familyAt(int index) const {
  auto* family = static_cast<DeviceFamily*>(families_.at(index));
  return family != nullptr ? family->family() : nullptr;
}

BusDevice* HardwareDeviceFamilyManager::busDeviceAt(int index) const {
  return static_cast<BusDevice*>(busDevices_.at(index));
}

}  // namespace Gearbay
