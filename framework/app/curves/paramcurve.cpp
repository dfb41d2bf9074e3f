/*
 * Gives parameter curves their shared interface lookup and a clamped shift of positions.
 */
#include "app/curves/paramcurve.h"

namespace QEL {

MetaClass ParamCurve::metaClass(&Object::metaClass, nullptr, "ParamCurve");

tresult ParamCurve::queryInterface(const UID& interfaceId, void** obj) {
  if (obj == nullptr) {
    return kNoInterface;
  }
  if (interfaceId == IParamCurve::iid) {
    retain();
    *obj = static_cast<IParamCurve*>(this);
    return kResultOk;
  }
  return Object::queryInterface(interfaceId, obj);
}

// Moving from 0.2 to 0.6 with base 0.8 gives 1.2, which is cut to 1.0.
double ParamCurve::shiftClamped(double from, double to, double base) {
  const double moved = base + (to - from);
  if (moved < 0.0) {
    return 0.0;
  }
  if (moved > 1.0) {
    return 1.0;
  }
  return moved;
}

}  // namespace QEL
