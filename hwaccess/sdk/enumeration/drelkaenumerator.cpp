/*
 * Puts a lock around the shared family core for listing, counting and reading devices, and passes
 * notification calls straight through to it.
 */
#include "sdk/enumeration/drelkaenumerator.h"

namespace korsdk {

DrelkaEnumerator& DrelkaEnumerator::Instance() {
  static DrelkaEnumerator instance;
  return instance;
}

TLSTATUS DrelkaEnumerator::EnumerateDevices() {
  std::lock_guard lock(enumeratorLock_);
  // The core appends to its list, so without this a second run would list every device twice. Both
  // steps share one lock hold.
  core_.Clear();
  return core_.EnumerateDevices();
}

uint32_t DrelkaEnumerator::GetDeviceCount() {
  std::lock_guard lock(enumeratorLock_);
  return core_.GetDeviceCount();
}

DeviceInfo DrelkaEnumerator::GetDeviceInfo(uint32_t index) {
  std::lock_guard lock(enumeratorLock_);
  return core_.GetDeviceInfo(index);
}

TLSTATUS DrelkaEnumerator::EnablePnpNotification() { return core_.EnablePnpNotification(); }

void DrelkaEnumerator::DisablePnpNotification() { core_.DisablePnpNotification(); }

uint32_t DrelkaEnumerator::GetPnpChangeCount() { return core_.GetPnpChangeCount(); }

}  // namespace korsdk
