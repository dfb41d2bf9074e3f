/*
 * Makes devices for one USB product id and answers null for records of other types.
 */
#include "families/managers/usbdfufamilymanager.h"

#include <new>

#include "families/models/modelids.h"

HardwareDevice* UsbDfuFamilyManager::createDevice(const DeviceInfoRecord& record) {
  if (record.typeId != models::typeIdOf(models::kPellorIO)) return nullptr;
  return coreTryNew<UsbDfuDevice>(record, this);
}
