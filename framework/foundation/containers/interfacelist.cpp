/*
 * Keeps interface pointers in a linked list, holding one reference for each entry, and keeps its
 * registered iterators valid while entries go. Each change that unlinks nodes first tells the
 * iterators, since they point straight at nodes. Membership is tested by object identity, but
 * removal by the exact pointer, so an entry that contains reports may not be removable through
 * another interface of the same object.
 */
#include "foundation/containers/interfacelist.h"

#include "foundation/containers/interfacelistiterator.h"

namespace QEL {

namespace {

// The object's identity: its IUnknown, with the answer's reference dropped at once.
IUnknown* identityOf(IUnknown* entry) {
  IUnknown* unknown = nullptr;
  if (entry == nullptr || entry->queryInterface(kIUnknownUID, reinterpret_cast<void**>(&unknown)) != kResultOk ||
      unknown == nullptr) {
    return nullptr;
  }
  // The result serves for comparison alone; the entry's own reference is what keeps the object
  // alive meanwhile.
  unknown->release();
  return unknown;
}

}  // namespace

InterfaceList::~InterfaceList() {
  // An iterator can outlive the list, and its destructor reaches back through its owner pointer,
  // so the iterators are dealt with before anything is torn down.
  iterators.reset(true);
  removeAll();
}

tresult InterfaceList::queryInterface(const UID& interfaceId, void** obj) {
  if (interfaceId == IInterfaceList::iid || interfaceId == IContainer::iid) {
    *obj = static_cast<IInterfaceList*>(this);
  } else if (interfaceId == kIUnknownUID) {
    *obj = static_cast<RefCounted*>(this);
  } else {
    *obj = nullptr;
    return kNoInterface;
  }
  retain();
  return kResultOk;
}

IIterator* InterfaceList::createIterator() { return newIterator(); }

InterfaceListIterator* InterfaceList::newIterator() const { return new InterfaceListIterator(this); }

IUnknown* InterfaceList::getFirst() const { return nodes.head() != nullptr ? nodes.head()->value : nullptr; }

IUnknown* InterfaceList::getLast() const { return nodes.tail() != nullptr ? nodes.tail()->value : nullptr; }

bool InterfaceList::contains(IUnknown* entry) {
  IUnknown* wanted = identityOf(entry);
  if (wanted == nullptr) {
    return false;
  }
  for (Node* node = nodes.head(); node != nullptr; node = node->next) {
    if (identityOf(node->value) == wanted) {
      return true;
    }
  }
  return false;
}

bool InterfaceList::add(IUnknown* entry, bool retainEntry) {
  // The node is made before the reference is added, so a failure leaves the entry's count
  // untouched.
  if (entry == nullptr || nodes.append(entry) == nullptr) {
    return false;
  }
  if (retainEntry) {
    entry->retain();
  }
  return true;
}

bool InterfaceList::remove(IUnknown* entry) {
  Node* node = nodes.find(entry);
  if (node == nullptr) {
    return false;
  }
  // Must precede the unlinking: an iterator standing on this node would otherwise be left with a
  // dangling pointer.
  iterators.stepPast(node);
  nodes.remove(node);
  return true;
}

void InterfaceList::removeAll() {
  iterators.reset(false);
  // Each entry is unlinked before it is released, since a release may reach
  // back into this list.
  while (Node* node = nodes.head()) {
    // The head is read afresh each round, so an entry added during a release is removed and
    // released too.
    IUnknown* entry = node->value;
    nodes.remove(node);
    entry->release();
  }
}

}  // namespace QEL
