// IParamObserver: how a parameter reaches its controller (as a rule the
// component that owns it) when its value changes or an edit gesture begins
// or ends.
#pragma once

#include "qel/base.h"

namespace QEL {

class IParameter;

class IParamObserver : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0x31971683, 0x812B, 0x4ECE, 0x91EC, 0x79FBBD1CEAF0);

  // 3: the parameter's value changed (or was set again while it signals
  // always); the answer is the controller's own business.
  virtual bool paramChanged(IParameter* parameter) = 0;
  // 4: an edit gesture on the parameter begins (true) or ends (false).
  virtual void paramEdit(IParameter* parameter, bool begin) = 0;

 protected:
  ~IParamObserver() = default;
};

}  // namespace QEL
