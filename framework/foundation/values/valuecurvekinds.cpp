/*
 * Each conversion clamps its input and then works from the inherited bounds, so over a valid range
 * a curve's two directions undo each other up to rounding.
 */
#include "foundation/values/valuecurvekinds.h"

#include <cmath>

namespace QEL {

namespace {

float clamp(float x, float low, float high) {
  if (x < low) {
    return low;
  }
  if (x > high) {
    return high;
  }
  return x;
}

}  // namespace

float LinearCurve::toValue(float normalized) const {
  const float range = max - min;
  // The negated test also catches a NaN range, which range <= 0 would let through.
  if (!(range > 0.0f)) {
    return 0.0f;
  }
  return min + range * clamp(normalized, 0.0f, 1.0f);
}

float LinearCurve::toNormalized(float value) const {
  const float range = max - min;
  if (!(range > 0.0f)) {
    return 0.0f;
  }
  return (clamp(value, min, max) - min) / range;
}

float ReverseLinearCurve::toValue(float normalized) const {
  const float range = max - min;
  if (!(range > 0.0f)) {
    return 0.0f;
  }
  return max - range * clamp(normalized, 0.0f, 1.0f);
}

float ReverseLinearCurve::toNormalized(float value) const {
  const float range = max - min;
  if (!(range > 0.0f)) {
    return 0.0f;
  }
  return (max - clamp(value, min, max)) / range;
}

void ZoomCurve::setRange(float minimum, float maximum, float exponent) {
  ValueCurve::setRange(minimum, maximum, exponent);
  // Kept in step with the exponent here, since toValue uses the reciprocal and toNormalized uses
  // param.
  inverseExponent = 1.0f / exponent;
}

float ZoomCurve::toValue(float normalized) const {
  const float range = max - min;
  if (!(range > 0.0f)) {
    return 0.0f;
  }
  // Clamping keeps the base non-negative; pow gives NaN for a negative base and fractional
  // exponent.
  return min + range * std::pow(clamp(normalized, 0.0f, 1.0f), inverseExponent);
}

float ZoomCurve::toNormalized(float value) const {
  const float range = max - min;
  if (!(range > 0.0f)) {
    return 0.0f;
  }
  // With range 0 to 100 and exponent 2, 50 gives 0.5 ^ 2 = 0.25, and toValue(0.25) returns 50.
  return std::pow((clamp(value, min, max) - min) / range, param);
}

}  // namespace QEL
