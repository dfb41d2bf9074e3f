// ArrayIterator: walks the item vector of an ObjectArray by position.
#pragma once

#include "foundation/containers/iterator.h"
#include "foundation/base/vector.h"

namespace QEL {

// Holds no reference to the array: it must not outlive the array's items.
// It may live on the stack (ObjectArray::makeIterator); such an iterator is
// never released. Reading the count on every step keeps it safe when the
// array shrinks underneath it.
class ArrayIterator : public Iterator {
 public:
  // Null items: an iterator that is done at once.
  explicit ArrayIterator(const Vector<Object*>* items) : vector(items) {}
  ~ArrayIterator() override = default;

  bool done() override { return position < 0 || position >= size(); }
  void first() override { position = 0; }
  void last() override { position = size() - 1; }
  Object* next() override;
  Object* previous() override;

  int getPosition() const { return position; }

 private:
  int size() const { return vector != nullptr ? vector->count() : 0; }

  const Vector<Object*>* vector;
  int32_t position = 0;
};

}  // namespace QEL
