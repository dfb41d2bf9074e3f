/*
 * Builds the pair by sharing the text and retaining the held object, then gives both up.
 */
#include "foundation/text/stringobjectpair.h"

#include "foundation/base/ownedpointers.h"

namespace QEL {

StringObjectPair::StringObjectPair(const String& text, IUnknown* held) : string(text) {
  assignRetained(object, held);
}

StringObjectPair::~StringObjectPair() {
  releaseAndClear(object);
  string.clear();
}

}  // namespace QEL
