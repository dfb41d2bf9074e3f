/*
 * Implements the family object that a host attaches, polls and asks for devices, with each answer
 * taken from the shared FamilyState under its mutex. Calls are counted before a configured
 * exception is thrown, so a test sees the attempt as well. A successful attach publishes the
 * object for the control face, and detach or release withdraws it. The mutex is recursive, which
 * lets a host call back into the plug-in from within attach or detach on the same thread.
 */
#include "testfamilymanager.h"

#include "familystate.h"

#include <stdexcept>

namespace TestFamily {

using namespace Gearbay::Host;

TestFamilyManager::TestFamilyManager(int family) : family_(family), hook_(family) {
  std::lock_guard lock(FamilyState::instance().mutex);
  FamilyState::instance().families[family].counters.familiesCreated++;
}

// Writes the hook's address only for the constructor hook code and only while the setting is on;
// otherwise the caller's output is left as it was.
void TestFamilyManager::getValue(ValueRequest* request) {
  auto* asked = requestAs<InterfaceRequest>(request, kInterfaceRequestKind);
  std::lock_guard lock(FamilyState::instance().mutex);
  if (asked != nullptr && asked->code == kConstructorHookCode &&
      FamilyState::instance().families[family_].answersConstructorHook) {
    *asked->out = static_cast<ClassInfoReceiver*>(&hook_);
  }
}

void TestFamilyManager::ClassInfoHook::setClassInfo(const ClassInfo* info) {
  if (info != nullptr) {
    std::lock_guard lock(FamilyState::instance().mutex);
    FamilyState::instance().families[family_].counters.classInfosReceived++;
  }
}

void TestFamilyManager::release() {
  {
    FamilyState& state = FamilyState::instance();
    std::lock_guard lock(state.mutex);
    state.families[family_].counters.familiesReleased++;
    // Another object of the same family may have attached since, and its registration must stay.
    if (state.families[family_].attached == this) {
      state.families[family_].attached = nullptr;
    }
  }
  delete this;
}

int32_t TestFamilyManager::attach(DeviceFamilyHostInterface* host) {
  FamilyState& state = FamilyState::instance();
  std::lock_guard lock(state.mutex);
  FamilyConfig& config = state.families[family_];
  config.counters.attaches++;
  // Kept even when the attach then throws or fails; registration as attached happens only on
  // success.
  host_ = host;
  if (config.throwFrom == kThrowFromAttach) {
    throw std::runtime_error("test family: attach");
  }
  if (config.attachResult != 0) {
    return config.attachResult;
  }
  config.attached = this;
  if (host != nullptr && host->hostQuery()) {
    config.counters.hostQueries++;
  }
  return 0;
}

void TestFamilyManager::detach() {
  FamilyState& state = FamilyState::instance();
  std::lock_guard lock(state.mutex);
  // The report comes first, while host_ is still set and the family still counts as attached.
  // After a detach host_ is null, so a repeated one reports nothing.
  if (int32_t code = state.families[family_].reportOnDetach; code != 0 && host_ != nullptr) {
    host_->familyChanged(this, code);
  }
  state.families[family_].counters.detaches++;
  if (state.families[family_].attached == this) {
    state.families[family_].attached = nullptr;
  }
  host_ = nullptr;
}

void TestFamilyManager::poll() {
  std::lock_guard lock(FamilyState::instance().mutex);
  FamilyState::instance().families[family_].counters.polls++;
  if (FamilyState::instance().families[family_].throwFrom == kThrowFromPoll) {
    throw std::runtime_error("test family: poll");
  }
}

int32_t TestFamilyManager::getDeviceCount() {
  std::lock_guard lock(FamilyState::instance().mutex);
  if (FamilyState::instance().families[family_].throwFrom == kThrowFromDeviceCount) {
    throw std::runtime_error("test family: device count");
  }
  return int32_t(FamilyState::instance().devicesOf(family_).size());
}

// The index counts this family's devices only and is not a handle: with devices of families 0, 1,
// 0 in the list, index 1 of family 0 is the third device.
HostDeviceInterface* TestFamilyManager::getDevice(int32_t index) {
  // Like the real families: a bad index gets an empty device, never null.
  static TestDevice empty(-1, DeviceSpec{"", "", "", "", 0x41756464, 1, 0, 0, 0, false});
  std::lock_guard lock(FamilyState::instance().mutex);
  std::vector<TestDevice*> devices = FamilyState::instance().devicesOf(family_);
  return index >= 0 && size_t(index) < devices.size() ? devices[size_t(index)] : &empty;
}

}  // namespace TestFamily
