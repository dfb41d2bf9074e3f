#pragma once

#include <cstdint>

#include "core/runtime/corevector.h"
#include "families/models/devicemodelrecord.h"

// The models the plug-in supports, in registration order. Made on first use
// with every model registered, so no static-initialisation order matters.
class DeviceModelRegistry {
public:
  static DeviceModelRegistry& instance();

  // The first record with the type id, else the first with that second id,
  // else the default record. Never null. A second id of 0 means "none" and
  // never matches.
  const DeviceModelRecord* lookup(uint64_t id) const;
  static const DeviceModelRecord* defaultRecord();

  int32_t count() const { return records_.count(); }
  const DeviceModelRecord* at(int32_t index) const { return static_cast<const DeviceModelRecord*>(records_[index]); }

  // Appends a record; false (and the record is not kept) when the list
  // cannot grow.
  bool add(DeviceModelRecord* record) { return records_.append(record); }

private:
  DeviceModelRegistry() : records_(5) {}
  CoreObjectVector records_;
};

// Fills the registry with the plug-in's models (called once by instance()).
void registerDeviceModels(DeviceModelRegistry& registry);
