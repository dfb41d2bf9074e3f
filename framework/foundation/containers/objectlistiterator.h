// ObjectListIterator: walks the nodes of an ObjectList.
#pragma once

#include "foundation/containers/iterator.h"
#include "foundation/containers/linkedlist.h"
#include "foundation/containers/registerediterators.h"

namespace QEL {

class ObjectList;

// Registered with its list for as long as it lives, so that the list can
// move it past a node that is removed underneath it and detach it when the
// list goes. It holds no reference to the list. It may live on the stack;
// such an iterator is never released.
class ObjectListIterator : public Iterator {
 public:
  using Node = LinkedList<Object*>::Node;

  // Positioned at the list's head; null list: done at once.
  explicit ObjectListIterator(const ObjectList* list);
  ~ObjectListIterator() override;

  bool done() override { return current == nullptr; }
  void first() override;
  void last() override;
  Object* next() override;
  Object* previous() override;

  // The node whose object the next call of next returns.
  Node* getCurrent() const { return current; }

 private:
  friend class ObjectList;
  friend class RegisteredIterators<ObjectListIterator>;

  const ObjectList* owner;
  Node* current = nullptr;
  ObjectListIterator* nextRegistered = nullptr;
};

}  // namespace QEL
