// ObjectHolder: a value paired with an object reference.
#pragma once

#include "qel/base.h"

namespace QEL {

// A plain element of arrays that pair some value with an object; the
// holder's owner decides when the reference goes.
struct ObjectHolder {
  void* value;
  IUnknown* object;

  // Releases the object when set; the pointer stays as it is.
  void release() {
    if (object != nullptr) {
      object->release();
    }
  }
};
static_assert(sizeof(ObjectHolder) == 16);

}  // namespace QEL
