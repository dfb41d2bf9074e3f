#pragma once

#include <cstdint>

#include "core/runtime/corename.h"
#include "core/runtime/coreunknown.h"
#include "hostinterfaces/hostdeviceinterface.h"

// Base of every device object handed to the application: the texts and
// numbers its description reports, and the defaults of the host-facing face.
class CoreObject : public CoreUnknown, public Gearbay::Host::HostDeviceInterface {
public:
  // The second text is taken for symmetry with the family records and unused.
  CoreObject(const char* name, const char* unused, const char* deviceId, int32_t flags);
  ~CoreObject() override = default;

  void* queryInterface(uint32_t code) override;
  // Run by the family's poll on every device.
  virtual void step() {}

  // HostDeviceInterface defaults.
  void setValue(Gearbay::Host::ValueRequest*) override {}
  void getValue(Gearbay::Host::ValueRequest*) override {}
  void release() override { delete this; }
  uint32_t getDeviceType() override { return Gearbay::Host::kAudioDeviceType; }
  int32_t getDescription(Gearbay::Host::DeviceDescription* description) override;
  bool isAvailable() override { return true; }
  uint32_t getFlags() override { return 1; }
  int32_t updateFirmware(Gearbay::Host::FirmwareProgressInterface*, int32_t) override;
  void* getServerKey() override { return nullptr; }
  uint32_t getStateFlags() override { return 0; }
  void* getServerContext() override { return nullptr; }
  void setServerId(uint32_t) override {}
  int32_t reserved12() override { return 0; }

  // The stand-in for a missing device. A release through the host face leaves
  // it alone: it lives until the library unloads.
  static CoreObject* emptyDevice();

  CoreName64 name;
  CoreName64 classId;
  CoreName64 deviceId;
  CoreName64 path;
  int32_t flags;
  int32_t firmwareVersion = 0;
};

// A new plug-in object, or null when memory runs out (the objects' own
// allocation throws).
template <class T, class... Args>
T* coreTryNew(Args&&... args) {
  try {
    return new T(static_cast<Args&&>(args)...);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
