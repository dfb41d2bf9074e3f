#include "foundation/stringobjectpair.h"

#include "foundation/ownedpointers.h"

namespace QEL {

StringObjectPair::StringObjectPair(const String& text, IUnknown* held) : string(text) {
  assignRetained(object, held);
}

StringObjectPair::~StringObjectPair() {
  releaseAndClear(object);
  string.clear();
}

}  // namespace QEL
