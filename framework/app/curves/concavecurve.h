// ConcaveCurve: fine control at the low end (value = position squared).
#pragma once

#include "app/curves/paramcurve.h"

namespace QEL {

class ConcaveCurve : public ParamCurve {
  QEL_DECLARE_CLASS(ConcaveCurve)
 public:
  ConcaveCurve() = default;

  double fromLinear(double position) const override;
  double toLinear(double value) const override;
  double applyDelta(double from, double to, double base) const override;

 protected:
  ~ConcaveCurve() override = default;
};

}  // namespace QEL
