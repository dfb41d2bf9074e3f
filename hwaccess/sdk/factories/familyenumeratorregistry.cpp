/*
 * Maps a family id to its process-wide enumerator, building only the one asked for.
 */
#include "sdk/factories/familyenumeratorregistry.h"

#include "sdk/factories/driverapienumerators.h"
#include "sdk/factories/drelkaenumerator.h"

namespace korsdk {

DeviceEnumeratorInterface* getFamilyEnumerator(int32_t familyId) {
  // The labels are the classes' own constants, so two families given the same id would fail to
  // compile. An id without a label, such as 9, gives null, which callers must check.
  switch (familyId) {
    case DrelkaEnumerator::kFamilyId:
      return &DrelkaEnumerator::Instance();
    case TamrickEnumerator::kFamilyId:
      return &TamrickEnumerator::Instance();
    case SelvarnUsbEnumerator::kFamilyId:
      return &SelvarnUsbEnumerator::Instance();
    case CorvelEnumerator::kFamilyId:
      return &CorvelEnumerator::Instance();
    case CorvelSelvarnLTEnumerator::kFamilyId:
      return &CorvelSelvarnLTEnumerator::Instance();
    default:
      return nullptr;
  }
}

}  // namespace korsdk
