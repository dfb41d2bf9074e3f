#include "app/curves/concavecurve.h"

#include <cmath>

namespace QEL {

MetaClass ConcaveCurve::metaClass(&ParamCurve::metaClass, []() -> Object* { return new ConcaveCurve; },
                                  "ConcaveCurve");

double ConcaveCurve::fromLinear(double position) const { return position * position; }

double ConcaveCurve::toLinear(double value) const {
  // A value below the range has no real root; it sits at the start.
  return value > 0.0 ? std::sqrt(value) : 0.0;
}

double ConcaveCurve::applyDelta(double from, double to, double base) const { return shiftClamped(from, to, base); }

}  // namespace QEL
