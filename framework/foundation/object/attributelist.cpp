/*
 * Works out what an attribute entry keeps of an incoming value, by copying the variant and then
 * settling the copy's reference by type and flags.
 */
#include "foundation/object/attributelist.h"

#include "foundation/object/object.h"

namespace QEL {

Variant makeStoredValue(const Variant& incoming, int flags) {
  Variant stored(incoming);
  if (stored.valueType() == VariantRecord::kString) {
    stored.share();
    return stored;
  }
  if (stored.valueType() != VariantRecord::kObject || stored.object == nullptr) {
    return stored;
  }
  if ((flags & AttributeFlags::kAdopt) != 0) {
    // Marks the copy as owning without a retain, so the caller must not release that reference
    // again.
    stored.type |= VariantRecord::kShared;
    return stored;
  }
  if ((flags & AttributeFlags::kClone) != 0) {
    if (Object* original = castObject<Object>(stored.object)) {
      Object* copy = original->clone();
      if (copy != nullptr) {
        Variant cloned;
        cloned.setObject(copy->asUnknown(), false);
        cloned.type |= VariantRecord::kShared;  // holds the clone's one reference
        return cloned;
      }
    }
  }
  // Also reached when cloning was asked for but gave no copy; the original is shared then.
  if ((flags & (AttributeFlags::kClone | AttributeFlags::kShare)) != 0) {
    stored.share();
  }
  return stored;
}

}  // namespace QEL
