/*
 * Walks a list's nodes from the head, registering with the list on construction and leaving it on
 * destruction so that the list can move it when nodes go. Both stepping methods advance before
 * they return, so the caller may remove the entry just received.
 */
#include "foundation/containers/interfacelistiterator.h"

namespace QEL {

InterfaceListIterator::InterfaceListIterator(const InterfaceList* list) : owner(list) {
  if (owner != nullptr) {
    current = owner->nodes.head();
    owner->iterators.add(this);
  }
}

InterfaceListIterator::~InterfaceListIterator() {
  if (owner != nullptr) {
    owner->iterators.remove(this);
  }
}

tresult InterfaceListIterator::queryInterface(const UID& interfaceId, void** obj) {
  if (interfaceId == IIterator::iid) {
    *obj = static_cast<IIterator*>(this);
  } else if (interfaceId == kIUnknownUID) {
    *obj = static_cast<RefCounted*>(this);
  } else {
    *obj = nullptr;
    return kNoInterface;
  }
  retain();
  return kResultOk;
}

IUnknown* InterfaceListIterator::nextInterface() {
  if (current == nullptr) {
    return nullptr;
  }
  IUnknown* entry = current->value;
  current = current->next;
  return entry;
}

IScriptObject* InterfaceListIterator::nextObject() {
  IUnknown* entry = nextInterface();
  IScriptObject* script = nullptr;
  // Null here can also mean an entry without a script interface, so a loop must test done rather
  // than stop at null.
  if (queryInterfaceOf(entry, &script) != kResultOk || script == nullptr) {
    return nullptr;
  }
  // The list's reference keeps the object alive.
  script->release();
  return script;
}

}  // namespace QEL
