#include "foundation/containers/objectlinkedlist.h"

#include <new>

#include "qel/text.h"

namespace QEL {

bool ObjectLinkedList::append(Object* object) {
  void* memory = core_malloc(sizeof(Node));
  if (memory == nullptr) {
    return false;
  }
  Node* node = new (memory) Node{object, nullptr};
  if (tail != nullptr) {
    tail->next = node;
  } else {
    head = node;
  }
  tail = node;
  return true;
}

// The list is emptied before the objects go, so an object's destructor never
// finds a half-freed list.
void ObjectLinkedList::removeAll() {
  Node* node = head;
  head = nullptr;
  tail = nullptr;
  while (node != nullptr) {
    Node* following = node->next;
    if (node->object != nullptr) {
      node->object->release();
    }
    core_free(node);
    node = following;
  }
}

}  // namespace QEL
