#include "familystate.h"

#include <cstdlib>
#include <string>

namespace TestFamily {

namespace {

// A program that loads the plug-in without linking it (the deployed
// executable in a measurement) cannot add devices through the control face:
// TESTFAMILY_DEVICES=<n> starts the families with n devices, alternating.
bool seedFromEnvironment(FamilyState& state) {
  const char* text = std::getenv("TESTFAMILY_DEVICES");
  const int count = text != nullptr ? std::atoi(text) : 0;
  for (int i = 0; i < count && i < 64; ++i) {
    const std::string id = "env-device-" + std::to_string(i);
    DeviceSpec spec;
    spec.deviceId = id.c_str();
    state.devices.push_back(std::make_unique<TestDevice>(i % 2, spec));
  }
  return true;
}

}  // namespace

FamilyState& FamilyState::instance() {
  static FamilyState state;
  [[maybe_unused]] static const bool seeded = seedFromEnvironment(state);
  return state;
}

std::vector<TestDevice*> FamilyState::devicesOf(int family) {
  std::vector<TestDevice*> found;
  for (auto& device : devices) {
    if (device->family() == family) {
      found.push_back(device.get());
    }
  }
  return found;
}

TestDevice* FamilyState::device(int handle) {
  return handle >= 0 && size_t(handle) < devices.size() ? devices[size_t(handle)].get() : nullptr;
}

}  // namespace TestFamily
