// InterpolatorCurve: a parameter curve shaped by a value curve ("linear",
// "linrev", "zoom"): positions go through the value curve, and a linear curve
// over the same range turns its values back into 0..1.
#pragma once

#include "app/curves/paramcurve.h"

namespace QEL {

class ValueCurve;

class InterpolatorCurve : public ParamCurve {
  QEL_DECLARE_CLASS(InterpolatorCurve)
 public:
  // Takes over the value curve (null: a curve without shape, which maps
  // every position and value to 0).
  explicit InterpolatorCurve(ValueCurve* valueCurve = nullptr);
  InterpolatorCurve(const InterpolatorCurve&) = delete;
  InterpolatorCurve& operator=(const InterpolatorCurve&) = delete;

  double fromLinear(double position) const override;
  double toLinear(double value) const override;
  double applyDelta(double from, double to, double base) const override;

 protected:
  ~InterpolatorCurve() override;

 private:
  ValueCurve* shape;
  ValueCurve* linear = nullptr;
};

}  // namespace QEL
