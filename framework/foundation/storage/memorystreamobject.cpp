#include "foundation/storage/memorystreamobject.h"

namespace QEL {

tresult MemoryStreamObject::queryInterface(const UID& interfaceId, void** obj) {
  if (obj == nullptr) {
    return kResultFailed;
  }
  if (interfaceId == IByteStream::iid || interfaceId == IByteStream::kAlternateUID || interfaceId == kIUnknownUID) {
    *obj = static_cast<IByteStream*>(this);
    retain();
    return kResultOk;
  }
  *obj = nullptr;
  return kNoInterface;
}

}  // namespace QEL
