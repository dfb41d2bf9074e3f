/*
 * Fills in a device's description from its own fields and supplies the shared placeholder for a
 * missing device.
 */
#include "core/module/coreobject.h"

#include "core/runtime/corefourcc.h"
#include "hostinterfaces/resultcodes.h"

CoreObject::CoreObject(const char* name_, const char*, const char* deviceId_, int32_t flags_)
    : name(name_), deviceId(deviceId_), flags(flags_) {}

void* CoreObject::queryInterface(uint32_t code) { return code == coreFourCC("Devi") ? this : nullptr; }

int32_t CoreObject::getDescription(Gearbay::Host::DeviceDescription* description) {
  if (description == nullptr) return firmwareVersion;
  // These pointers lead into this object, so they must not be used after it is released.
  description->name = name.c_str();
  description->classId = classId.c_str();
  description->deviceId = deviceId.c_str();
  description->path = path.c_str();
  description->flags = flags;
  description->firmwareVersion = firmwareVersion;
  return firmwareVersion;
}

int32_t CoreObject::updateFirmware(Gearbay::Host::FirmwareProgressInterface*, int32_t) {
  return Gearbay::Host::kResultUnsupported;
}

namespace {

class EmptyDevice final : public CoreObject {
public:
  EmptyDevice() : CoreObject("", "", "", 1) {}
  // The inherited release deletes the object, which would be fatal for the static instance below.
  void release() override {}
};

}  // namespace

CoreObject* CoreObject::emptyDevice() {
  static EmptyDevice empty;
  return &empty;
}
