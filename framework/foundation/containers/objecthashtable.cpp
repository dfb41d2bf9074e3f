/*
 * Defines the class record of ObjectHashTable, whose methods are inline in the header.
 */
#include "foundation/containers/objecthashtable.h"

namespace QEL {

QEL_DEFINE_CLASS(ObjectHashTable, Object, nullptr);

}  // namespace QEL
