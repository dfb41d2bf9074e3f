// Walking the items of an object known only by its interfaces.
#pragma once

#include "foundation/containers/container.h"

namespace QEL {

// Calls visit(IScriptObject*) with every item of the object when it answers
// as a container, skipping null items; nothing for any other object. The
// items carry no reference: the container keeps them.
template <class Visit>
void forEachContainerItem(IUnknown* object, Visit visit) {
  IContainer* container = nullptr;
  if (queryInterfaceOf(object, &container) != kResultOk || container == nullptr) {
    return;
  }
  IIterator* iterator = container->createIterator();
  container->release();
  if (iterator == nullptr) {
    return;
  }
  while (!iterator->done()) {
    if (IScriptObject* item = iterator->nextObject()) {
      visit(item);
    }
  }
  iterator->release();
}

}  // namespace QEL
