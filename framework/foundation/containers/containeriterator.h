// ContainerIterator: the iterator handed to scripts, which keeps its container alive.
#pragma once

#include "foundation/containers/wrappingiterator.h"

namespace QEL {

class Container;

// A script may keep an iterator after dropping the container; the array and
// list iterators do not hold their container, so this one holds it for them.
class ContainerIterator : public WrappingIterator {
 public:
  // Takes over the caller's reference to inner; takes a reference of its own
  // to container.
  ContainerIterator(Iterator* inner, Container* container);

  Container* getContainer() const { return owner; }

 protected:
  ~ContainerIterator() override;

 private:
  Container* owner;
};

}  // namespace QEL
