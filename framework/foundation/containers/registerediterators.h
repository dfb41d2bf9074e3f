// RegisteredIterators: the live iterators over a LinkedList, chained through
// the iterators themselves so that registering never needs memory.
#pragma once

namespace QEL {

// ListIterator keeps current (the node it stands on), owner (its list) and
// nextRegistered, and befriends this class. Lets the list move an iterator
// off a node that goes, and leave every iterator done when it empties or
// goes itself.
template <class ListIterator>
class RegisteredIterators {
 public:
  void add(ListIterator* iterator) {
    iterator->nextRegistered = first;
    first = iterator;
  }

  void remove(ListIterator* iterator) {
    for (ListIterator** link = &first; *link != nullptr; link = &(*link)->nextRegistered) {
      if (*link == iterator) {
        *link = iterator->nextRegistered;
        iterator->nextRegistered = nullptr;
        return;
      }
    }
  }

  // Only iterators standing on this very node move on: one standing on a
  // later node that holds the same value keeps its place.
  template <class Node>
  void stepPast(const Node* node) {
    for (ListIterator* iterator = first; iterator != nullptr; iterator = iterator->nextRegistered) {
      if (iterator->current == node) {
        iterator->current = node->next;
      }
    }
  }

  // Every iterator loses its place and, when detach is set, its list.
  void reset(bool detach) {
    ListIterator* iterator = first;
    if (detach) {
      first = nullptr;
    }
    while (iterator != nullptr) {
      ListIterator* following = iterator->nextRegistered;
      iterator->current = nullptr;
      if (detach) {
        // It no longer knows the list, so it will not unregister from it.
        iterator->owner = nullptr;
        iterator->nextRegistered = nullptr;
      }
      iterator = following;
    }
  }

 private:
  ListIterator* first = nullptr;
};

}  // namespace QEL
