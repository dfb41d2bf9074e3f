// ObjectLinkedList: a forward-only list of object references.
#pragma once

#include "foundation/object/object.h"

namespace QEL {

// Each node holds one reference to its object.
class ObjectLinkedList {
 public:
  struct Node {
    Object* object;
    Node* next;
  };

  ObjectLinkedList() = default;
  ObjectLinkedList(const ObjectLinkedList&) = delete;
  ObjectLinkedList& operator=(const ObjectLinkedList&) = delete;
  ~ObjectLinkedList() { removeAll(); }

  Node* getHead() const { return head; }
  Node* getTail() const { return tail; }
  bool isEmpty() const { return head == nullptr; }

  // Takes over the caller's reference; false (the caller keeps it) when no
  // node could be made.
  bool append(Object* object);
  // Releases every object and frees the nodes.
  void removeAll();

 private:
  Node* head = nullptr;
  Node* tail = nullptr;
};

}  // namespace QEL
