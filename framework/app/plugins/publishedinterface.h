// The framework is compiled into the application and into plug-ins alike.
// A process-wide service is owned by the application's copy, which publishes
// it in the object table; a plug-in's copy finds it there.
#pragma once

#include "qel/base.h"

namespace QEL {

// Whether this copy of the framework is the application's own.
bool isMainModule();

// The object the object table holds for the interface; null when none.
IUnknown* publishedObject(const UID& interfaceId);

// The published object as the interface; null when none is published or it
// does not answer for the interface. Without a reference: the application's
// object outlives every plug-in's use.
template <class Interface>
Interface* findPublishedInterface() {
  IUnknown* published = publishedObject(Interface::iid);
  void* found = nullptr;
  if (published == nullptr || published->queryInterface(Interface::iid, &found) != kResultOk || found == nullptr) {
    return nullptr;
  }
  auto* result = static_cast<Interface*>(found);
  result->release();
  return result;
}

}  // namespace QEL
