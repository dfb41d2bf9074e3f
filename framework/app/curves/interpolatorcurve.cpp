/*
 * Maps positions through an owned value curve and rescales the results to 0..1 with a linear curve
 * over the same range.
 */
#include "app/curves/interpolatorcurve.h"

#include <new>

#include "foundation/values/valuecurvekinds.h"

namespace QEL {

MetaClass InterpolatorCurve::metaClass(&ParamCurve::metaClass, []() -> Object* { return new InterpolatorCurve; },
                                       "InterpolatorCurve");

InterpolatorCurve::InterpolatorCurve(ValueCurve* valueCurve) : shape(valueCurve) {
  if (shape == nullptr) {
    return;
  }
  // If this allocation fails, both mappings answer 0, but applyDelta still works because it needs
  // only the shape.
  linear = new (std::nothrow) LinearCurve;
  if (linear != nullptr) {
    linear->setRange(shape->getMin(), shape->getMax(), 1.0f);
  }
}

InterpolatorCurve::~InterpolatorCurve() {
  delete linear;
  delete shape;
}

double InterpolatorCurve::fromLinear(double position) const {
  if (shape == nullptr || linear == nullptr) {
    return 0.0;
  }
  // For a shape ranging over 50..200, a position that yields 125 comes back as 0.5.
  return linear->toNormalized(shape->toValue(static_cast<float>(position)));
}

double InterpolatorCurve::toLinear(double value) const {
  if (shape == nullptr || linear == nullptr) {
    return 0.0;
  }
  return shape->toNormalized(linear->toValue(static_cast<float>(value)));
}

double InterpolatorCurve::applyDelta(double from, double to, double base) const {
  if (shape == nullptr) {
    return shiftClamped(from, to, base);
  }
  // The distance is measured in the shape's values, so equal position steps can move base by
  // different amounts.
  const auto valueAt = [this](double position) { return double(shape->toValue(static_cast<float>(position))); };
  return shape->toNormalized(static_cast<float>(valueAt(base) + (valueAt(to) - valueAt(from))));
}

}  // namespace QEL
