/*
 * Makes devices for the message amplifiers, answering null for other type ids, and polls the
 * source even during an update.
 */
#include "families/managers/corvelmessagefamilymanager.h"

#include <new>

#include "families/devices/corvelmessagedevice.h"
#include "families/models/modelids.h"

HardwareDevice* CorvelMessageFamilyManager::createDevice(const DeviceInfoRecord& record) {
  if (!models::isMessageAmplifier(record.typeId)) return nullptr;
  // The caller's record is read-only, so the keep-open mark goes into a copy.
  DeviceInfoRecord kept = record;
  kept.keepOpenDuringUpdate = 1;
  CorvelMessageDevice* device = coreTryNew<CorvelMessageDevice>(kept, this);
  if (device != nullptr) device->setCrcInLastPacket(models::takesCrcInLastPacket(record.typeId));
  return device;
}

void CorvelMessageFamilyManager::pollSource() {
  if (source() != nullptr) source()->poll();
}
