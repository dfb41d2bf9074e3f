// ObjectList: the container that keeps its items in a linked list of nodes.
#pragma once

#include "foundation/containers/container.h"
#include "foundation/containers/linkedlist.h"
#include "foundation/containers/objectlistiterator.h"
#include "foundation/containers/registerediterators.h"

namespace QEL {

// count and at walk the nodes. Every live iterator over the list is known to
// it: removing the node an iterator stands on moves that iterator on, and
// emptying or destroying the list leaves every iterator done.
class ObjectList : public Container {
  QEL_DECLARE_CLASS(ObjectList)
 public:
  using Node = LinkedList<Object*>::Node;

  ObjectList() = default;
  // Clones the items of an owning source (and owns the clones); shares the
  // items of one that does not own them.
  ObjectList(const ObjectList& other);
  // Public so that classes can embed a list.
  ~ObjectList() override;

  Object* clone() const override;

  Iterator* newIterator() const override;
  bool isEmpty() const override { return nodes.isEmpty(); }
  int count() const override;
  Object* at(int index) const override;
  int index(const Object* object) const override;
  int indexEqual(const Object* object) const override;
  // False only when no node could be made; the caller keeps its reference then.
  bool add(Object* object) override;
  bool remove(Object* object) override;
  void removeAll() override;
  Object* findEqual(const Object* object) const override;
  bool addSorted(Object* object) override;

  Node* getHead() const { return nodes.head(); }
  Node* getTail() const { return nodes.tail(); }

 private:
  friend class ObjectListIterator;

  // Empties the list, then gives back its reference to every item that was
  // in it, when it owns them.
  void releaseOwnedItems();

  LinkedList<Object*> nodes;
  mutable RegisteredIterators<ObjectListIterator> iterators;
};

}  // namespace QEL
