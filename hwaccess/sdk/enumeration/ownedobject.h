// An object the SDK made for its caller, who owns it from then on. The
// holder carries the way to destroy the object, taken where it was made, so
// code that only passes a holder on needs no more than a declaration of the
// object's interface.
#pragma once

#include <memory>

namespace korsdk {

template <class Interface>
struct OwnedObjectDelete {
  void (*destroy)(Interface*) = nullptr;
  void operator()(Interface* object) const {
    if (destroy != nullptr) {
      destroy(object);
    }
  }
};

template <class Interface>
using OwnedObject = std::unique_ptr<Interface, OwnedObjectDelete<Interface>>;

// Hands a newly made object to its caller; deleted through the interface's
// virtual destructor.
template <class Interface>
OwnedObject<Interface> ownObject(Interface* object) {
  return OwnedObject<Interface>(object, OwnedObjectDelete<Interface>{[](Interface* made) { delete made; }});
}

}  // namespace korsdk
