// IParameterResolver: lets the application map a parameter to an object of
// its own (parameter slot `resolve`). The framework implements none; a
// controller offers one directly or as its "Resolver" extension.
#pragma once

#include "qel/base.h"

namespace QEL {

class IParameter;

class IParameterResolver : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0x91B1C554, 0x2717, 0x447F, 0x866A, 0x376607F88106);

  // 3: what the application makes of the parameter (its original, never an
  // alias), handed back by the parameter as it is.
  virtual IUnknown* resolve(IParameter* parameter) = 0;

 protected:
  ~IParameterResolver() = default;
};

}  // namespace QEL
