// The object table of the system library (qelsystem): process-wide objects
// published under a name (the application's script object under its short
// identifier, services of the application layer). Main thread only.
#pragma once

#include "qel/base.h"

namespace QEL {

class IObjectTable : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0x5C0E93B7, 0x48D1, 0x4F2A, 0x9E64, 0x1B7A2D8C0F35);

  // Flags of registerObject.
  static constexpr int kRetain = 1;  // the table holds a reference until unregistered

  // 3: publishes the object under the name (and class id; the null UID for
  // none). kResultFalse when the object is registered already,
  // kInvalidArgument for a null object or name. A name taken by another
  // object is refused with kResultFalse as well: lookups must stay exact.
  virtual tresult registerObject(IUnknown* object, const UID& classId, const char* name, int flags) = 0;
  // 4: kResultFalse when the object was not registered.
  virtual tresult unregisterObject(IUnknown* object) = 0;
  // 5 and 6: not retained for the caller; null when none.
  virtual IUnknown* getObjectByName(const char* name) const = 0;
  virtual IUnknown* getObjectByClass(const UID& classId) const = 0;
  virtual int countObjects() const = 0;                 // 7
  virtual IUnknown* getObjectAt(int index) const = 0;   // 8: registration order; null out of range
  virtual const char* getNameAt(int index) const = 0;   // 9

 protected:
  ~IObjectTable() = default;
};

}  // namespace QEL

QEL_EXPORT QEL::IObjectTable* QELGetObjectTable();
