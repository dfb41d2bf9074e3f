/*
 * Answers enumeration with an empty list and a change count that stays zero. The device count and
 * the change count have separate locks, and each method takes just one of them, so no lock order
 * is needed.
 */
#include "sdk/enumeration/corvelenumerator.h"

namespace korsdk {

CorvelEnumerator& CorvelEnumerator::Instance() {
  // A function-local static, which C++ constructs exactly once even under concurrent first calls.
  static CorvelEnumerator instance;
  return instance;
}

TLSTATUS CorvelEnumerator::EnumerateDevices() {
  std::lock_guard lock(enumeratorLock_);
  deviceCount_ = 0;
  return TLSTATUS_SUCCESS;
}

uint32_t CorvelEnumerator::GetDeviceCount() {
  std::lock_guard lock(enumeratorLock_);
  return deviceCount_;
}

TLSTATUS CorvelEnumerator::EnablePnpNotification() {
  std::lock_guard lock(notificationLock_);
  changeCount_ = 0;
  return TLSTATUS_SUCCESS;
}

void CorvelEnumerator::DisablePnpNotification() {
  std::lock_guard lock(notificationLock_);
  changeCount_ = 0;
}

uint32_t CorvelEnumerator::GetPnpChangeCount() {
  std::lock_guard lock(notificationLock_);
  return changeCount_;
}

}  // namespace korsdk
