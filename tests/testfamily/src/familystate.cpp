#include "familystate.h"

namespace TestFamily {

FamilyState& FamilyState::instance() {
  static FamilyState state;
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
