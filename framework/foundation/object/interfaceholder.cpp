/*
 * Holds one counted reference to another object, while queries for the holder itself add none.
 */
#include "foundation/object/interfaceholder.h"

namespace QEL {

tresult InterfaceHolder::queryInterface(const UID& interfaceId, void** obj) {
  if (interfaceId == InterfaceHolder::iid || interfaceId == kIUnknownUID) {
    *obj = this;
    return kResultOk;
  }
  *obj = nullptr;
  return kNoInterface;
}

void InterfaceHolder::set(IUnknown* object) {
  if (object != nullptr) {
    object->retain();
  }
  if (held != nullptr) {
    held->release();
  }
  held = object;
}

void InterfaceHolder::clear() {
  if (held != nullptr) {
    IUnknown* old = held;
    // Forgotten before the release, so code run by that release already finds the holder empty.
    held = nullptr;
    old->release();
  }
}

}  // namespace QEL
