/*
 * Answers interface queries for in-memory stores, retaining the store for the caller on success
 * and nulling the result for unknown interfaces.
 */
#include "storefilesystem.h"

namespace QEL {

tresult StoreFileSystem::queryInterface(const UID& requested, void** obj) {
  if (obj == nullptr) {
    return kNoInterface;
  }
  if (requested == kIUnknownUID || requested == IFileSystem::iid) {
    retain();
    *obj = static_cast<IFileSystem*>(this);
    return kResultOk;
  }
  *obj = nullptr;
  return kNoInterface;
}

}  // namespace QEL
