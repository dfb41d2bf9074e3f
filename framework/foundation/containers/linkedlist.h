// LinkedList: a doubly linked list of plain values.
#pragma once

#include <new>
#include <type_traits>

#include "qel/text.h"

namespace QEL {

// Nodes come from the text library's heap. The list never looks at what its
// values point to: freeing nodes leaves the values untouched.
template <class T>
class LinkedList {
  static_assert(std::is_trivially_copyable_v<T>, "values are kept as plain data");

 public:
  struct Node {
    T value;
    Node* next;
    Node* previous;
  };

  LinkedList() = default;
  LinkedList(const LinkedList&) = delete;
  LinkedList& operator=(const LinkedList&) = delete;
  ~LinkedList() { removeAll(); }

  Node* head() const { return first; }
  Node* tail() const { return last; }
  bool isEmpty() const { return first == nullptr; }

  // Links a new node behind the tail; null when no memory could be had.
  Node* append(T value) {
    Node* node = makeNode(value);
    if (node == nullptr) {
      return nullptr;
    }
    node->previous = last;
    if (last != nullptr) {
      last->next = node;
    } else {
      first = node;
    }
    last = node;
    return node;
  }

  // Links a new node in front of position (a node of this list); null when
  // no memory could be had.
  Node* insertBefore(Node* position, T value) {
    if (position == nullptr) {
      return append(value);
    }
    Node* node = makeNode(value);
    if (node == nullptr) {
      return nullptr;
    }
    node->next = position;
    node->previous = position->previous;
    if (position->previous != nullptr) {
      position->previous->next = node;
    } else {
      first = node;
    }
    position->previous = node;
    return node;
  }

  // Unlinks a node of this list and frees it.
  void remove(Node* node) {
    if (node == nullptr) {
      return;
    }
    if (node->previous != nullptr) {
      node->previous->next = node->next;
    } else {
      first = node->next;
    }
    if (node->next != nullptr) {
      node->next->previous = node->previous;
    } else {
      last = node->previous;
    }
    core_free(node);
  }

  // The first node holding value, or null.
  Node* find(T value) const {
    for (Node* node = first; node != nullptr; node = node->next) {
      if (node->value == value) {
        return node;
      }
    }
    return nullptr;
  }

  // Exchanges the nodes of the two lists.
  void swap(LinkedList& other) {
    Node* const otherFirst = other.first;
    Node* const otherLast = other.last;
    other.first = first;
    other.last = last;
    first = otherFirst;
    last = otherLast;
  }

  // Frees every node; the values are untouched.
  void removeAll() {
    Node* node = first;
    first = nullptr;
    last = nullptr;
    while (node != nullptr) {
      Node* following = node->next;
      core_free(node);
      node = following;
    }
  }

 private:
  static Node* makeNode(T value) {
    void* memory = core_malloc(sizeof(Node));
    if (memory == nullptr) {
      return nullptr;
    }
    return new (memory) Node{value, nullptr, nullptr};
  }

  Node* first = nullptr;
  Node* last = nullptr;
};

}  // namespace QEL
