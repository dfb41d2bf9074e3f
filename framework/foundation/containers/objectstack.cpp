/*
 * Gives ObjectStack its class record and a clone that keeps the class.
 */
#include "foundation/containers/objectstack.h"

namespace QEL {

QEL_DEFINE_CLASS(ObjectStack, ObjectList, nullptr);

Object* ObjectStack::clone() const { return new ObjectStack(*this); }

}  // namespace QEL
