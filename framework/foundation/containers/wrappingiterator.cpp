/*
 * Passes an iterator's movements on to the inner iterator whose reference it holds; without one,
 * moving does nothing and asking for an item answers null, in line with done() being true.
 */
#include "foundation/containers/wrappingiterator.h"

#include "foundation/base/ownedpointers.h"

namespace QEL {

void WrappingIterator::first() {
  if (innerIterator != nullptr) {
    innerIterator->first();
  }
}

void WrappingIterator::last() {
  if (innerIterator != nullptr) {
    innerIterator->last();
  }
}

Object* WrappingIterator::next() { return innerIterator != nullptr ? innerIterator->next() : nullptr; }

Object* WrappingIterator::previous() { return innerIterator != nullptr ? innerIterator->previous() : nullptr; }

void WrappingIterator::releaseInner() { releaseAndClear(innerIterator); }

}  // namespace QEL
