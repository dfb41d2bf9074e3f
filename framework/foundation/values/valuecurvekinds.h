// The kinds of ValueCurve: linear, reversed linear and the power-law zoom.
// Every kind maps everything to 0 while max <= min.
#pragma once

#include "foundation/values/valuecurve.h"

namespace QEL {

// "linear": min at 0, max at 1.
class LinearCurve : public ValueCurve {
 public:
  float toValue(float normalized) const override;
  float toNormalized(float value) const override;
};

// "linrev": max at 0, min at 1.
class ReverseLinearCurve : public ValueCurve {
 public:
  float toValue(float normalized) const override;
  float toNormalized(float value) const override;
};

// "zoom": value = min + range * x ^ (1 / exponent), the parameter being the
// exponent; with exponent 1 it is linear.
class ZoomCurve : public ValueCurve {
 public:
  void setRange(float minimum, float maximum, float exponent) override;
  float toValue(float normalized) const override;
  float toNormalized(float value) const override;

 private:
  float inverseExponent = 1.0f;
};

}  // namespace QEL
