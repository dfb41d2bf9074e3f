// ObjectStack: an ObjectList under a class record of its own.
#pragma once

#include "foundation/containers/objectlist.h"

namespace QEL {

class ObjectStack : public ObjectList {
  QEL_DECLARE_CLASS(ObjectStack)
 public:
  ObjectStack() = default;
  ObjectStack(const ObjectStack& other) : ObjectList(other) {}
  ~ObjectStack() override = default;

  Object* clone() const override;
};

}  // namespace QEL
