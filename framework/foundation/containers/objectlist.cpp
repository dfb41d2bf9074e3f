/*
 * Keeps object pointers in a linked list and answers positions and searches by walking it from the
 * head. Adding retains nothing and removing releases nothing; an owning list gives its references
 * back only when it is emptied or destroyed. Each change that takes nodes away first tells the
 * registered iterators, because they point straight at nodes that are about to be freed.
 */
#include "foundation/containers/objectlist.h"

namespace QEL {

QEL_DEFINE_CLASS(ObjectList, Container, nullptr);

ObjectList::ObjectList(const ObjectList& other) : Container() {
  setOwning(other.isOwning());
  copyFrom(other);
}

ObjectList::~ObjectList() {
  // Detaching comes first: an iterator that outlives the list then has no owner and will not try
  // to unregister from it.
  iterators.reset(true);
  releaseOwnedItems();
}

Object* ObjectList::clone() const { return new ObjectList(*this); }

Iterator* ObjectList::newIterator() const { return new ObjectListIterator(this); }

int ObjectList::count() const {
  int total = 0;
  for (const Node* node = nodes.head(); node != nullptr; node = node->next) {
    ++total;
  }
  return total;
}

Object* ObjectList::at(int index) const {
  if (index < 0) {
    return nullptr;
  }
  const Node* node = nodes.head();
  // Ends on the wanted node or on null when the index runs past the tail, so callers need no count
  // beforehand.
  for (; node != nullptr && index > 0; node = node->next) {
    --index;
  }
  return node != nullptr ? node->value : nullptr;
}

int ObjectList::index(const Object* object) const {
  int position = 0;
  for (const Node* node = nodes.head(); node != nullptr; node = node->next, ++position) {
    if (node->value == object) {
      return position;
    }
  }
  return -1;
}

int ObjectList::indexEqual(const Object* object) const {
  if (object == nullptr) {
    return -1;
  }
  int position = 0;
  for (const Node* node = nodes.head(); node != nullptr; node = node->next, ++position) {
    if (node->value != nullptr && node->value->equals(*object)) {
      return position;
    }
  }
  return -1;
}

Object* ObjectList::findEqual(const Object* object) const {
  if (object == nullptr) {
    return nullptr;
  }
  for (const Node* node = nodes.head(); node != nullptr; node = node->next) {
    if (node->value != nullptr && node->value->equals(*object)) {
      return node->value;
    }
  }
  return nullptr;
}

bool ObjectList::add(Object* object) { return nodes.append(object) != nullptr; }

bool ObjectList::addSorted(Object* object) {
  if (object == nullptr) {
    return false;
  }
  for (Node* node = nodes.head(); node != nullptr; node = node->next) {
    if (node->value != nullptr && node->value->compare(*object) > 0) {
      return nodes.insertBefore(node, object) != nullptr;
    }
  }
  return add(object);
}

bool ObjectList::remove(Object* object) {
  Node* node = nodes.find(object);
  if (node == nullptr) {
    return false;
  }
  // Has to precede the removal, since it reads the node's next pointer. An iterator on the tail
  // becomes done.
  iterators.stepPast(node);
  nodes.remove(node);
  return true;
}

void ObjectList::removeAll() {
  // The iterators stay registered, so calling first on one later finds items added after this.
  iterators.reset(false);
  releaseOwnedItems();
}

void ObjectList::releaseOwnedItems() {
  // The nodes leave the list before any item is released: an item's
  // destructor may take the item out of this list, or look at the list.
  LinkedList<Object*> detached;
  detached.swap(nodes);
  if (isOwning()) {
    // Only the references are given back here; the destructor of detached frees the nodes on
    // return.
    for (Node* node = detached.head(); node != nullptr; node = node->next) {
      if (node->value != nullptr) {
        node->value->release();
      }
    }
  }
}

}  // namespace QEL
