#include "families/managers/corvelmessagefamilymanager.h"

#include <new>

#include "families/devices/corvelmessagedevice.h"
#include "families/models/devicemodelrecord.h"

HardwareDevice* CorvelMessageFamilyManager::createDevice(const DeviceInfoRecord& record) {
  switch (record.typeId) {
    case DeviceModelRecord::typeIdOf(0x1ED8, 0x0048):
    case DeviceModelRecord::typeIdOf(0x1ED8, 0x004C):
    case DeviceModelRecord::typeIdOf(0x1ED8, 0x004D): {
      DeviceInfoRecord kept = record;
      kept.keepOpenDuringUpdate = 1;
      CorvelMessageDevice* device = coreTryNew<CorvelMessageDevice>(kept, this);
      if (device != nullptr) device->setCrcInLastPacket(record.typeId != DeviceModelRecord::typeIdOf(0x1ED8, 0x0048));
      return device;
    }
    default:
      return nullptr;
  }
}

void CorvelMessageFamilyManager::pollSource() {
  if (source() != nullptr) source()->poll();
}
