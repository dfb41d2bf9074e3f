// IParamCurve: bends the mapping between the linear position of a control
// and the normalized value (0..1) of a parameter.
#pragma once

#include "qel/base.h"

namespace QEL {

class IParamCurve : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0xFCD72F78, 0x6AA7, 0x402F, 0x9545, 0x0FAD3004D92C);

  // 3: the normalized value at a linear control position.
  virtual double fromLinear(double position) const = 0;
  // 4: the linear position of a normalized value (the inverse of 3).
  virtual double toLinear(double value) const = 0;
  // 5: the normalized value reached when the distance between the positions
  // of from and to, as the curve measures it, is added to base.
  virtual double applyDelta(double from, double to, double base) const = 0;
  // 6: an object attached to the curve; none of the framework's curves has one.
  virtual IUnknown* getValueCurve() const = 0;

 protected:
  ~IParamCurve() = default;
};

}  // namespace QEL
