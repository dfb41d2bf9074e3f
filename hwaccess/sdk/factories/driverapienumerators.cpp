/*
 * Holds the single object of each driver-API family as a function-local static, which C++ builds
 * once even when several threads make the first call together.
 */
#include "sdk/factories/driverapienumerators.h"

namespace korsdk {

TamrickEnumerator& TamrickEnumerator::Instance() {
  static TamrickEnumerator instance;
  return instance;
}

SelvarnUsbEnumerator& SelvarnUsbEnumerator::Instance() {
  static SelvarnUsbEnumerator instance;
  return instance;
}

CorvelEnumerator& CorvelEnumerator::Instance() {
  static CorvelEnumerator instance;
  return instance;
}

CorvelSelvarnLTEnumerator& CorvelSelvarnLTEnumerator::Instance() {
  static CorvelSelvarnLTEnumerator instance;
  return instance;
}

}  // namespace korsdk
