#include "families/managers/corvelmessagefamilymanager.h"

#include <new>

#include "families/models/devicemodelrecord.h"

namespace {

// Until the message-protocol device joins the plug-in, an amplifier is a
// plain hardware device that stays open while it is updated.
class AmplifierDevice final : public HardwareDevice {
public:
  AmplifierDevice(const DeviceInfoRecord& record, CoreObjectList* family) : HardwareDevice(record, family) {
    settleMillis_ = 0;
    updateFlags_ |= kPowerCycleAfterUpdate;
  }
  uint32_t getDeviceType() override { return Gearbay::Host::kAudioDeviceType; }
};

}  // namespace

HardwareDevice* CorvelMessageFamilyManager::createDevice(const DeviceInfoRecord& record) {
  switch (record.typeId) {
    case DeviceModelRecord::typeIdOf(0x1ED8, 0x0048):
    case DeviceModelRecord::typeIdOf(0x1ED8, 0x004C):
    case DeviceModelRecord::typeIdOf(0x1ED8, 0x004D): {
      DeviceInfoRecord kept = record;
      kept.keepOpenDuringUpdate = 1;
      return coreTryNew<AmplifierDevice>(kept, this);
    }
    default:
      return nullptr;
  }
}

void CorvelMessageFamilyManager::pollSource() {
  if (source() != nullptr) source()->poll();
}
