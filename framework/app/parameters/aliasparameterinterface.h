// IAliasParameter: the side of an alias parameter that chooses which real
// parameter it currently stands for.
#pragma once

#include "qel/base.h"

namespace QEL {

class IParameter;

class IAliasParameter : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0x18DE48EE, 0x1B7A, 0x462F, 0x9E24, 0xF9386DB892EA);

  // 3: the parameter that every value operation goes to from now on (not
  // retained; the alias lets go of it when it is destroyed), or null.
  virtual void setOriginal(IParameter* original) = 0;
  virtual bool hasOriginal() const = 0;  // 4

 protected:
  ~IAliasParameter() = default;
};

}  // namespace QEL
