// ParamCurve: the abstract framework object behind every parameter curve.
// The curve classes have class records but are neither registered by name
// nor identified by UID: parameters get them by setCurve, never by factory.
#pragma once

#include "app/curves/paramcurveinterface.h"
#include "foundation/object/object.h"

namespace QEL {

class ParamCurve : public Object, public IParamCurve {
  QEL_DECLARE_CLASS(ParamCurve)
 public:
  // IUnknown: IParamCurve shares the object's one count.
  tresult queryInterface(const UID& interfaceId, void** obj) override;
  uint32_t retain() override { return Object::retain(); }
  uint32_t release() override { return Object::release(); }

  IUnknown* getValueCurve() const override { return nullptr; }

  IParamCurve* asCurve() { return this; }

 protected:
  ParamCurve() = default;
  ParamCurve(const ParamCurve& other) : Object(other), IParamCurve() {}
  ~ParamCurve() override = default;

  // What a curve without a shape of its own does with a delta: moves base
  // by the distance, kept inside 0..1.
  static double shiftClamped(double from, double to, double base);
};

}  // namespace QEL
