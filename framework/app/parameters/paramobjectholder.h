// IParamObjectHolder: the one further object (a palette, or whatever the
// views hand an image provider) that a parameter holds for its views.
#pragma once

#include "qel/base.h"

namespace QEL {

class IParamObjectHolder : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0x9226D84D, 0xAE00, 0x4BAA, 0xB838, 0xFFF01702B334);

  virtual IUnknown* getObject() const = 0;        // 3: no reference added
  virtual void setObject(IUnknown* object) = 0;   // 4: retained

 protected:
  ~IParamObjectHolder() = default;
};

// The query answer of a parameter that holds an object besides offering its
// own interface Face: both come with a reference for the caller. False when
// the query is for neither, leaving it to the parameter's base class.
template <class Face, class Self>
bool queryHolderInterface(Self* self, const UID& interfaceId, void** obj) {
  if (obj == nullptr) {
    return false;
  }
  if (interfaceId == Face::iid) {
    self->retain();
    *obj = static_cast<Face*>(self);
    return true;
  }
  if (interfaceId == IParamObjectHolder::iid) {
    self->retain();
    *obj = static_cast<IParamObjectHolder*>(self);
    return true;
  }
  return false;
}

}  // namespace QEL
