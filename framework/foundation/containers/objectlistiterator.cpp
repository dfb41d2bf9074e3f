/*
 * Walks an ObjectList by holding a pointer to the node that comes next, in either direction. The
 * constructor registers the iterator with its list and the destructor unregisters it, unless the
 * list went first and cleared owner.
 */
#include "foundation/containers/objectlistiterator.h"

#include "foundation/containers/objectlist.h"

namespace QEL {

ObjectListIterator::ObjectListIterator(const ObjectList* list) : owner(list) {
  if (owner != nullptr) {
    current = owner->getHead();
    owner->iterators.add(this);
  }
}

ObjectListIterator::~ObjectListIterator() {
  if (owner != nullptr) {
    owner->iterators.remove(this);
  }
}

void ObjectListIterator::first() { current = owner != nullptr ? owner->getHead() : nullptr; }

void ObjectListIterator::last() { current = owner != nullptr ? owner->getTail() : nullptr; }

Object* ObjectListIterator::next() {
  if (current == nullptr) {
    return nullptr;
  }
  Object* object = current->value;
  // Moves on before returning, so on A, B, C a next that gives A is followed by a previous that
  // gives B.
  current = current->next;
  return object;
}

Object* ObjectListIterator::previous() {
  if (current == nullptr) {
    return nullptr;
  }
  Object* object = current->value;
  current = current->previous;
  return object;
}

}  // namespace QEL
