/*
 * Maps a family id to its shared enumerator object; an id without one gives null, which callers
 * must check.
 */
#include "sdk/familyenum/familyenumeratorregistry.h"

#include "sdk/enumeration/corvelenumerator.h"

namespace korsdk {

DeviceEnumeratorInterface* getFamilyEnumerator(int32_t familyId) {
  switch (familyId) {
    case CorvelEnumerator::kFamilyId:
      return &CorvelEnumerator::Instance();
    default:
      return nullptr;
  }
}

}  // namespace korsdk
