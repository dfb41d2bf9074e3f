// ConvexCurve: fine control at the high end (value = 1 - (1 - position) squared).
#pragma once

#include "app/curves/paramcurve.h"

namespace QEL {

class ConvexCurve : public ParamCurve {
  QEL_DECLARE_CLASS(ConvexCurve)
 public:
  ConvexCurve() = default;

  double fromLinear(double position) const override;
  double toLinear(double value) const override;
  double applyDelta(double from, double to, double base) const override;

 protected:
  ~ConvexCurve() override = default;
};

}  // namespace QEL
