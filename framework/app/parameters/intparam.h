// IntParam: an integer in an inclusive range, stepped by whole units. The
// base of the list parameters and of the scroll parameter.
#pragma once

#include "app/parameters/numericparam.h"

namespace QEL {

class IntParam : public NumericParam<int32_t> {
  QEL_DECLARE_CLASS(IntParam)
 public:
  static constexpr UID classUID = makeUID(0x3EE3EB3D, 0x4A73, 0x4D7D, 0x9004, 0xFCFBE819069F);

  // The factory's parameter: 0..100.
  IntParam() : IntParam(MutableCString(), 100) {}
  IntParam(const MutableCString& initialName, int32_t maximum);
  IntParam(const IntParam& other) = default;

  Object* clone() const override { return new IntParam(*this); }

  int getType() const override { return kInteger; }
  int getPrecision() const override;
  float normalize(const Variant& input) const override;
  Variant denormalize(float position) const override;
  void formatValue(String& out, const Variant& input) const override;

 protected:
  ~IntParam() override = default;
};

}  // namespace QEL
