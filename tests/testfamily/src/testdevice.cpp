#include "testdevice.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "familystate.h"

namespace TestFamily {

using namespace Gearbay::Host;

TestDevice::TestDevice(int family, const DeviceSpec& spec)
    : deviceFlags(spec.deviceFlags),
      stateFlags(spec.stateFlags),
      firmwareVersion(spec.firmwareVersion),
      family_(family),
      name_(spec.name != nullptr ? spec.name : ""),
      classId_(spec.classId != nullptr ? spec.classId : ""),
      deviceId_(spec.deviceId != nullptr ? spec.deviceId : ""),
      serial_(spec.serial != nullptr ? spec.serial : ""),
      type_(spec.type),
      descriptionFlags_(spec.descriptionFlags),
      hasServerKey_(spec.hasServerKey) {
  if (spec.servesCascading) {
    cascadeServer_ = std::make_unique<CascadeServer>(serverId);
    cascadeServer_->setMaster(spec.masterClassId, spec.masterDeviceId);
    cascadeServer_->setAnswerCode(spec.answerCode);
  }
}

void* TestDevice::getServerKey() {
  if (cascadeServer_ != nullptr) {
    // The library calls its key as a server.
    return static_cast<Deziv::NetworkServerInterface*>(cascadeServer_.get());
  }
  return hasServerKey_ ? &serverKey_ : nullptr;
}

void TestDevice::getValue(ValueRequest* request) {
  if (auto* info = requestAs<FirmwareInfoRequest>(request, kFirmwareInfoRequestKind)) {
    int32_t version = firmwareVersion.load();
    std::snprintf(info->installedVersion, sizeof(info->installedVersion), "v%x.%02x", unsigned(version >> 8),
                  unsigned(version & 0xFF));
    std::snprintf(info->availableVersion, sizeof(info->availableVersion), "v%x.%02x", unsigned((version + 1) >> 8),
                  unsigned((version + 1) & 0xFF));
  }
}

int32_t TestDevice::getDescription(DeviceDescription* description) {
  {
    std::lock_guard lock(FamilyState::instance().mutex);
    if (FamilyState::instance().families[family_].throwFrom == kThrowFromDeviceDescription) {
      throw std::runtime_error("test family: device description");
    }
  }
  description->name = name_.c_str();
  description->classId = classId_.c_str();
  description->deviceId = deviceId_.c_str();
  description->path = serial_.c_str();
  description->flags = descriptionFlags_;
  description->firmwareVersion = firmwareVersion.load();
  return description->firmwareVersion;
}

int32_t TestDevice::updateFirmware(FirmwareProgressInterface* progress, int32_t options) {
  if (options != 0) {
    return kResultUnsupported;
  }
  if (!available.load()) {
    return kResultNotAvailable;
  }
  progress->beginUpdate();
  FirmwareProgress step;
  step.stepCount = 1;
  std::strcpy(step.stepName, "Application");
  for (float done : {0.0f, 0.5f, 1.0f}) {
    step.progress = done;
    progress->updateProgress(&step);
  }
  int32_t result = updateResult.load();
  progress->endUpdate(result);
  return result;
}

bool TestDevice::isAvailable() {
  std::lock_guard lock(FamilyState::instance().mutex);
  if (FamilyState::instance().families[family_].throwFrom == kThrowFromDeviceState) {
    throw std::runtime_error("test family: device state");
  }
  return available.load();
}

}  // namespace TestFamily
