/*
 * Joins a reported device to its model record and derives from the two what the host hears about
 * firmware. The constructor hands the reported version to setInstalledVersion(), which sets or
 * clears the pending bit. getFlags() later reads that bit, while getFirmwareInfo() writes both
 * versions as text.
 */
#include "families/devices/familydevicebase.h"

#include <cstdio>

#include "families/models/devicemodelregistry.h"

using namespace Gearbay::Host;

FamilyDeviceBase::FamilyDeviceBase(const DeviceInfoRecord& record, CoreObjectList* family)
    : CoreObject("", "", record.deviceId.c_str(), record.flags),
      modelTypeId_(record.typeId),
      family_(family),
      model_(DeviceModelRegistry::instance().lookup(record.typeId)),
      keepOpenDuringUpdate_(record.keepOpenDuringUpdate) {
  name = model_->name.view();
  classId = model_->classId.view();
  path = record.serial.view();
  setInstalledVersion(record.installedVersion);
}

void FamilyDeviceBase::setInstalledVersion(int32_t version) {
  installedVersion_ = version;
  const FirmwareSection* application = model_->firstSectionOfKind(FirmwareSection::kApplication);
  uint32_t available = application != nullptr ? application->version : 0;
  // Any difference counts, not just a newer image: installed 0x0105 against a section of 0x0104 is
  // pending too.
  if (available != uint32_t(version)) {
    updateFlags_ |= kUpdatePending;
  } else {
    updateFlags_ &= ~kUpdatePending;
  }
}

void FamilyDeviceBase::getValue(ValueRequest* request) {
  if (auto* info = requestAs<FirmwareInfoRequest>(request, kFirmwareInfoRequestKind)) getFirmwareInfo(info);
}

namespace {

void formatVersion(char (&text)[64], uint32_t version) {
  // The digits are hexadecimal: 0x0123 gives "v1.23" and 0x010A gives "v1.0a".
  std::snprintf(text, sizeof(text), "v%x.%02x", version >> 8, version & 0xFF);
}

}  // namespace

void FamilyDeviceBase::getFirmwareInfo(FirmwareInfoRequest* request) {
  // An installed version of 0 counts as not known, so the caller's text stays as it was.
  if (!keepOpenDuringUpdate_ && installedVersion_ != 0) formatVersion(request->installedVersion, uint32_t(installedVersion_));
  if (!model_->sections.empty()) {
    const FirmwareSection* application = model_->firstSectionOfKind(FirmwareSection::kApplication);
    formatVersion(request->availableVersion, application != nullptr ? application->version : 0);
  }
}

uint32_t FamilyDeviceBase::getFlags() {
  uint32_t result = 0;
  if (!model_->sections.empty() && !isFailed()) result |= HostDeviceInterface::kFirmwareInfoValid;
  // Developer mode sets this bit even while an update is pending.
  if (!(updateFlags_ & kUpdatePending) || (family_ != nullptr && family_->isDeveloperMode())) {
    result |= HostDeviceInterface::kNoUpdateOffered;
  }
  if (keepOpenDuringUpdate_) result |= HostDeviceInterface::kKeepOpenDuringUpdate;
  return result;
}
