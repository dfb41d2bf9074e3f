#include "foundation/containers/arrayiterator.h"

#include <cstdint>

namespace QEL {

// The position keeps moving past either end (the opposite step comes back
// through the same positions); a position before the start reads as
// nothing rather than outside the block.
Object* ArrayIterator::next() {
  Object* item = position >= 0 && position < size() ? vector->at(position) : nullptr;
  if (position < INT32_MAX) {
    ++position;
  }
  return item;
}

Object* ArrayIterator::previous() {
  Object* item = position >= 0 && position < size() ? vector->at(position) : nullptr;
  if (position > INT32_MIN) {
    --position;
  }
  return item;
}

}  // namespace QEL
