/*
 * Answers interface queries for class filters: a successful answer carries a new reference, a
 * refused one nulls the out pointer.
 */
#include "foundation/object/classfilter.h"

namespace QEL {

tresult ClassFilter::queryInterface(const UID& interfaceId, void** obj) {
  if (interfaceId == IClassFilter::iid) {
    *obj = static_cast<IClassFilter*>(this);
  } else if (interfaceId == kIUnknownUID) {
    *obj = static_cast<RefCounted*>(this);
  } else {
    *obj = nullptr;
    return kNoInterface;
  }
  retain();
  return kResultOk;
}

}  // namespace QEL
