// FloatParam: a double in an inclusive range. Stepping moves in equal steps
// of the control's linear position, through the curve when one is set, and
// follows the bipolar, reverse and wrap-around states.
#pragma once

#include "app/parameters/numericparam.h"

namespace QEL {

class FloatParam : public NumericParam<double> {
  QEL_DECLARE_CLASS(FloatParam)
 public:
  static constexpr UID classUID = makeUID(0xF548B970, 0xE58B, 0x43DE, 0xA9FE, 0x121D4378BCC5);

  // 0..100 in 100 steps.
  explicit FloatParam(const MutableCString& initialName = MutableCString());
  FloatParam(const FloatParam& other) = default;

  Object* clone() const override { return new FloatParam(*this); }

  int getType() const override { return kFloat; }
  int getPrecision() const override { return precision; }
  bool setPrecision(int steps) override;
  void increment() override { step(+1); }
  void decrement() override { step(-1); }
  float normalize(const Variant& input) const override;
  Variant denormalize(float position) const override;
  void formatValue(String& out, const Variant& input) const override;

 protected:
  ~FloatParam() override = default;

  int32_t precision = 100;

 private:
  // One step up (+1) or down (-1).
  void step(int direction);
  // The control's linear position of the current value.
  double linearPosition() const;
  // The normalized value at a linear position (the inverse of linearPosition).
  double valueAtPosition(double position) const;
};

}  // namespace QEL
