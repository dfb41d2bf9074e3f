// WrappingIterator: an iterator that walks through another one.
#pragma once

#include "foundation/containers/iterator.h"

namespace QEL {

// The base of filtering iterators: a subclass overrides next (and previous)
// to pass over unwanted items; everything else forwards to the inner iterator.
class WrappingIterator : public Iterator {
 public:
  // Takes over the caller's reference to inner (which may be null: an
  // iterator that is done at once).
  explicit WrappingIterator(Iterator* inner) : innerIterator(inner) {}

  bool done() override { return innerIterator == nullptr || innerIterator->done(); }
  void first() override;
  void last() override;
  Object* next() override;
  Object* previous() override;

  Iterator* getInner() const { return innerIterator; }

 protected:
  ~WrappingIterator() override { releaseInner(); }
  // Releases the inner iterator and forgets it.
  void releaseInner();

 private:
  Iterator* innerIterator;
};

}  // namespace QEL
