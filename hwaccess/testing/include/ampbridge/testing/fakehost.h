// A host that records what a family reports and may answer developer mode.
#pragma once

#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#include "core/module/coreobjectlist.h"
#include "hostinterfaces/devicefamilyhostinterface.h"

// Plays three host roles with one object: the family host, the services it hands out and the
// developer attributes are all this instance. Codes reported by a family are appended to vectors
// under the mutex and answered with 0. What the host offers in return is steered by plain public
// fields, which a test sets before the family asks.
class FakeHost final : public Gearbay::Host::DeviceFamilyHostInterface,
                       public Gearbay::Host::HostServicesInterface,
                       public CoreDeveloperAttributes {
public:
  bool hostQuery() override { return true; }
  int32_t familyChanged(Gearbay::Host::DeviceFamilyManagerInterface*, int32_t code) override {
    std::lock_guard guard(mutex);
    familyCodes.push_back(code);
    return 0;
  }
  int32_t deviceChanged(Gearbay::Host::DeviceFamilyManagerInterface*, Gearbay::Host::HostDeviceInterface* device,
                        int32_t code) override {
    std::lock_guard guard(mutex);
    deviceCodes.emplace_back(device, code);
    return 0;
  }
  Gearbay::Host::HostServicesInterface* getHostServices() override { return this; }

  void setValue(Gearbay::Host::ValueRequest*) override {}
  void getValue(Gearbay::Host::ValueRequest* request) override {
    // A request of another kind leaves asked null and fails both tests below, so nothing is
    // written to the caller's out.
    auto* asked = Gearbay::Host::requestAs<Gearbay::Host::InterfaceRequest>(request, Gearbay::Host::kInterfaceRequestKind);
    // Out is untyped, so the cast first picks the address of that base within this object.
    if (asked != nullptr && asked->code == Gearbay::Host::kDAtHCode && answersDeveloperAttributes) {
      *asked->out = static_cast<CoreDeveloperAttributes*>(this);
    }
    if (asked != nullptr && asked->code == Gearbay::Host::kUsbHidManagerCode && hidManager != nullptr) {
      *asked->out = hidManager;
    }
  }
  void release() override {}

  void reserved0() override {}
  void reserved1() override {}
  void reserved2() override {}
  int32_t query(const char* attribute) override {
    queries++;
    // 0 means yes: with developerMode set, "developermode" gives 0 and another name gives 1.
    return developerMode && std::string_view(attribute) == "developermode" ? 0 : 1;
  }

  std::mutex mutex;
  std::vector<int32_t> familyCodes;
  std::vector<std::pair<Gearbay::Host::HostDeviceInterface*, int32_t>> deviceCodes;
  bool answersDeveloperAttributes = true;
  // The HID service's manager the host hands out, if any.
  void* hidManager = nullptr;
  bool developerMode = false;
  int queries = 0;
};
