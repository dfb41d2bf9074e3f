// IController: how views and the application reach the parameters of a
// component (or of a stand-alone parameter container).
#pragma once

#include "foundation/text/mutablecstring.h"
#include "qel/base.h"

namespace QEL {

class IParameter;

class IController : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0x46EE5C3A, 0x6A49, 0x4EBC, 0xA074, 0x4FC4C592EED9);

  // Parameters are handed out without a reference.
  virtual int countParameters() const = 0;                                      // 3
  virtual IParameter* getParameterAt(int index) const = 0;                      // 4: null out of range
  virtual IParameter* findParameter(const MutableCString& name) const = 0;      // 5
  virtual IParameter* findParameterByTag(int tag) const = 0;                    // 6
  virtual IUnknown* getObject(const MutableCString& name, const UID& classId) = 0;  // 7

 protected:
  ~IController() = default;
};

}  // namespace QEL
