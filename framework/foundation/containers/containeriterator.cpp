#include "foundation/containers/containeriterator.h"

#include "foundation/containers/container.h"
#include "foundation/base/ownedpointers.h"

namespace QEL {

ContainerIterator::ContainerIterator(Iterator* inner, Container* container)
    : WrappingIterator(inner), owner(container) {
  if (owner != nullptr) {
    owner->retain();
  }
}

// The inner iterator may point into the container, so it goes first.
ContainerIterator::~ContainerIterator() {
  releaseInner();
  releaseAndClear(owner);
}

}  // namespace QEL
