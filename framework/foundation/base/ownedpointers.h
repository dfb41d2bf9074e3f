// Helpers for raw owning pointers to reference-counted interfaces.
#pragma once

#include "qel/sharedptr.h"
#include "qel/text.h"

namespace QEL {

// Releases p, which must be set.
template <class T>
void releaseInterface(T* p) {
  p->release();
}

template <class T>
void releasePointer(T* p) {
  releaseInterface(p);
}

inline void freeMemory(void* p) {
  if (p != nullptr) {
    core_free(p);
  }
}

}  // namespace QEL
