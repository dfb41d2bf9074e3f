/*
 * Keeps a family's devices, steps them on each poll and hands them out by index. Slots may be
 * null, so each walk checks for that. The host given to attach is needed later to learn whether
 * developer mode is on.
 */
#include "core/module/coreobjectlist.h"

#include "core/runtime/corefourcc.h"
#include "hostinterfaces/resultcodes.h"

using namespace Gearbay::Host;

void* CoreObjectList::queryInterface(uint32_t code) { return code == coreFourCC("DeFM") ? this : nullptr; }

int32_t CoreObjectList::attach(DeviceFamilyHostInterface* host) {
  host_ = host;
  return kResultSuccess;
}

void CoreObjectList::poll() {
  for (CoreObject* child : children_) {
    if (child != nullptr) child->step();
  }
}

HostDeviceInterface* CoreObjectList::getDevice(int32_t index) {
  // Callers get the shared empty device for a bad index or empty slot, never null.
  if (index < 0 || index >= children_.count() || children_[index] == nullptr) return CoreObject::emptyDevice();
  return children_[index];
}

int32_t CoreObjectList::requestRescan() { return kResultUnsupported; }

int32_t CoreObjectList::findDevice(FindDeviceRequest*, const char*) { return kResultNotFound; }

void CoreObjectList::removeAll() {
  for (CoreObject* child : children_) {
    if (child != nullptr) child->release();
  }
  children_.clear();
}

// -1 means not yet asked. With a host attached, the first answer is kept, including "off" when
// services or attributes are unavailable. A query result of 0 means on.
bool CoreObjectList::isDeveloperMode() {
  if (developerMode_ != -1) return developerMode_ == 1;
  // Without a host there is nobody to ask yet; asking again once attached
  // gives the real answer.
  if (host_ == nullptr) return false;
  bool on = false;
  if (HostServicesInterface* services = host_->getHostServices()) {
    void* answer = nullptr;
    InterfaceRequest request(kDAtHCode, &answer);
    services->getValue(&request.header);
    if (answer != nullptr) on = static_cast<CoreDeveloperAttributes*>(answer)->query("developermode") == 0;
  }
  developerMode_ = on ? 1 : 0;
  return on;
}
