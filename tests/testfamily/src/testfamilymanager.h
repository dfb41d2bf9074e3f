// The family object that the host receives for 'DFMg'.
#pragma once

#include "hostinterfaces/classinfobundle.h"
#include "hostinterfaces/devicefamilyhostinterface.h"
#include "hostinterfaces/devicefamilymanagerinterface.h"
#include "testdevice.h"

namespace TestFamily {

// One family as the host sees it: created on the heap, attached to a host, polled and queried,
// detached, and ended through release. Its settings and counters live in FamilyState and therefore
// outlast the object.
class TestFamilyManager final : public Gearbay::Host::DeviceFamilyManagerInterface {
 public:
  explicit TestFamilyManager(int family);

  void setValue(Gearbay::Host::ValueRequest*) override {}
  void getValue(Gearbay::Host::ValueRequest* request) override;
  void release() override;
  int32_t attach(Gearbay::Host::DeviceFamilyHostInterface* host) override;
  void detach() override;
  void poll() override;
  int32_t getDeviceCount() override;
  Gearbay::Host::HostDeviceInterface* getDevice(int32_t index) override;
  uint32_t getFlags() override { return 0; }
  const char* getModelName(int32_t) override { return nullptr; }
  int32_t requestRescan() override { return 0; }
  int32_t findDevice(Gearbay::Host::FindDeviceRequest*, const char*) override { return 100; }

  // Null before the first attach and after a detach.
  Gearbay::Host::DeviceFamilyHostInterface* host() const { return host_; }

 private:
  // Answered to 'Ctor' when the test asks for it.
  class ClassInfoHook final : public Gearbay::Host::ClassInfoReceiver {
   public:
    // Holds its own copy of the family number, as a nested class has no link to the object around
    // it.
    explicit ClassInfoHook(int family) : family_(family) {}
    void reserved0() override {}
    void reserved1() override {}
    void reserved2() override {}
    void setClassInfo(const Gearbay::Host::ClassInfo* info) override;

   private:
    int family_;
  };

  // Private, so that the object can end only through release, which first withdraws it from
  // FamilyState.
  ~TestFamilyManager() = default;

  int family_;
  Gearbay::Host::DeviceFamilyHostInterface* host_ = nullptr;
  ClassInfoHook hook_;
};

}  // namespace TestFamily
