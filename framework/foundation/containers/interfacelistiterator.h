// InterfaceListIterator: walks the entries of an InterfaceList.
#pragma once

#include "foundation/containers/interfacelist.h"
#include "foundation/containers/iterator.h"

namespace QEL {

// Holds no reference to its list, but the list knows it: removing the entry
// it stands on moves it on, and emptying or destroying the list leaves it
// done. So a listener may remove itself while the list is being walked.
class InterfaceListIterator : public RefCounted, public IIterator {
 public:
  using Node = InterfaceList::Node;

  // Positioned at the list's head.
  explicit InterfaceListIterator(const InterfaceList* list);
  InterfaceListIterator(const InterfaceListIterator&) = delete;
  InterfaceListIterator& operator=(const InterfaceListIterator&) = delete;

  tresult queryInterface(const UID& interfaceId, void** obj) override;
  uint32_t retain() override { return RefCounted::retain(); }
  uint32_t release() override { return RefCounted::release(); }

  // IIterator
  bool done() override { return current == nullptr; }
  // The entry's script interface when its object has one, else null; either
  // way one step on. No reference is added: the list keeps the entry.
  IScriptObject* nextObject() override;

  // The entry as it was added, then one step on; null when done. No reference added.
  IUnknown* nextInterface();

 protected:
  ~InterfaceListIterator() override;

 private:
  friend class InterfaceList;
  friend class RegisteredIterators<InterfaceListIterator>;

  const InterfaceList* owner;
  Node* current = nullptr;
  InterfaceListIterator* nextRegistered = nullptr;
};

}  // namespace QEL
