/*
 * Builds the model list on first use and searches it linearly, falling back to one shared empty
 * record.
 */
#include "families/models/devicemodelregistry.h"

DeviceModelRegistry& DeviceModelRegistry::instance() {
  static DeviceModelRegistry* registry = [] {
    // Records and the registry outlive every device that points at them.
    auto* made = new DeviceModelRegistry;
    // Passes the new registry along, since calling instance() from here would re-enter the
    // static's initialisation.
    registerDeviceModels(*made);
    return made;
  }();
  return *registry;
}

const DeviceModelRecord* DeviceModelRegistry::defaultRecord() {
  static const DeviceModelRecord* record = new DeviceModelRecord;
  return record;
}

const DeviceModelRecord* DeviceModelRegistry::lookup(uint64_t id) const {
  for (int32_t i = 0; i < records_.count(); ++i) {
    if (at(i)->typeId == id) return at(i);
  }
  // Runs after the whole first pass, so a later type id beats an earlier second id.
  if (id != 0) {
    for (int32_t i = 0; i < records_.count(); ++i) {
      if (at(i)->secondId == id) return at(i);
    }
  }
  return defaultRecord();
}
