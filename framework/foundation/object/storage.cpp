/*
 * Supplies the class definition that Storage's declaration asks for, naming Object as base.
 */
#include "foundation/object/storage.h"

namespace QEL {

QEL_DEFINE_CLASS(Storage, Object, nullptr);

}  // namespace QEL
