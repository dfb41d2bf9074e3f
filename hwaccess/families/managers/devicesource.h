#pragma once

#include <cstdint>

#include "families/devices/deviceadapter.h"
#include "hostinterfaces/devicefamilyhostinterface.h"

// What a family hands to its device source.
class DeviceFamilyListener {
public:
  virtual bool hostQuery() = 0;
  // Code 1: the set of present devices changed.
  virtual void sourceChanged(int32_t code) = 0;
  virtual Gearbay::Host::HostServicesInterface* getHostServices() = 0;

protected:
  ~DeviceFamilyListener() = default;
};

// Finds the present devices of one kind and makes an adapter for each. Owned
// by its family; every call comes from the family's polling thread.
class DeviceSource {
public:
  virtual ~DeviceSource() = default;

  // 0, or the code the family's attach answers.
  virtual int32_t start(DeviceFamilyListener* listener) = 0;
  virtual void stop() = 0;
  virtual int32_t getCount() = 0;
  // 0 and a new adapter the caller owns, or an error code.
  virtual int32_t createAdapter(DeviceAdapter** adapter, int32_t index) = 0;
  virtual void poll() = 0;
  virtual void requestRescan() = 0;
  virtual int32_t modelNameCount() = 0;
  virtual const char* modelName(int32_t index) = 0;
  // The control object and extension the host may reach; null in every
  // source of this plug-in.
  virtual void* getControl() { return nullptr; }
  virtual void* getExtension() { return nullptr; }
};
