#pragma once

#include <cstdint>

#include "core/module/coreobject.h"
#include "core/runtime/corevector.h"
#include "hostinterfaces/devicefamilyhostinterface.h"
#include "hostinterfaces/devicefamilymanagerinterface.h"

// Base of every device family: owns its device objects and hands them to the
// host through the family face.
class CoreObjectList : public CoreUnknown, public Gearbay::Host::DeviceFamilyManagerInterface {
public:
  CoreObjectList() : children_(5) {}
  ~CoreObjectList() override { removeAll(); }

  void* queryInterface(uint32_t code) override;

  // DeviceFamilyManagerInterface defaults.
  void setValue(Gearbay::Host::ValueRequest*) override {}
  void getValue(Gearbay::Host::ValueRequest*) override {}
  void release() override { delete this; }
  int32_t attach(Gearbay::Host::DeviceFamilyHostInterface* host) override;
  void detach() override { host_ = nullptr; }
  void poll() override;
  int32_t getDeviceCount() override { return children_.count(); }
  Gearbay::Host::HostDeviceInterface* getDevice(int32_t index) override;
  uint32_t getFlags() override { return uint32_t(familyFlags_); }
  const char* getModelName(int32_t) override { return nullptr; }
  int32_t requestRescan() override;
  int32_t findDevice(Gearbay::Host::FindDeviceRequest*, const char*) override;

  // Destroys every child and frees the list.
  void removeAll();

  // Whether the host runs in developer mode. Asked once the family is
  // attached and then kept; before that the answer is "off" and not kept.
  bool isDeveloperMode();

  Gearbay::Host::DeviceFamilyHostInterface* host() const { return host_; }

protected:
  CoreVector<CoreObject*> children_;
  Gearbay::Host::DeviceFamilyHostInterface* host_ = nullptr;
  int32_t familyFlags_ = 0;
  int32_t developerMode_ = -1;
};

// What the host may answer for 'DAtH': slot 3 answers 0 for an attribute
// that is set.
class CoreDeveloperAttributes {
public:
  virtual void reserved0() = 0;
  virtual void reserved1() = 0;
  virtual void reserved2() = 0;
  virtual int32_t query(const char* attribute) = 0;

protected:
  ~CoreDeveloperAttributes() = default;
};
