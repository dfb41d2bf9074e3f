#include "app/curves/convexcurve.h"

#include <cmath>

namespace QEL {

MetaClass ConvexCurve::metaClass(&ParamCurve::metaClass, []() -> Object* { return new ConvexCurve; },
                                 "ConvexCurve");

double ConvexCurve::fromLinear(double position) const {
  const double rest = 1.0 - position;
  return 1.0 - rest * rest;
}

double ConvexCurve::toLinear(double value) const {
  // A value above the range has no real root; it sits at the end.
  const double rest = 1.0 - value;
  return rest > 0.0 ? 1.0 - std::sqrt(rest) : 1.0;
}

double ConvexCurve::applyDelta(double from, double to, double base) const { return shiftClamped(from, to, base); }

}  // namespace QEL
