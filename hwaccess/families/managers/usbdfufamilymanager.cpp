#include "families/managers/usbdfufamilymanager.h"

#include <new>

#include "families/models/devicemodelrecord.h"

HardwareDevice* UsbDfuFamilyManager::createDevice(const DeviceInfoRecord& record) {
  if (record.typeId != DeviceModelRecord::typeIdOf(0x1ED8, 0x0049)) return nullptr;
  return coreTryNew<UsbDfuDevice>(record, this);
}
