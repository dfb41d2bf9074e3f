/*
 * Answers interface queries for formatters: both known ids give the same Formatter pointer,
 * retained for the caller, who must release it.
 */
#include "foundation/formatters/formatterbase.h"

namespace QEL {

tresult FormatterBase::queryInterface(const UID& interfaceId, void** obj) {
  if (obj == nullptr) {
    return kNoInterface;
  }
  if (interfaceId == Formatter::iid || interfaceId == kIUnknownUID) {
    *obj = static_cast<Formatter*>(this);
    retain();
    return kResultOk;
  }
  *obj = nullptr;
  return kNoInterface;
}

}  // namespace QEL
