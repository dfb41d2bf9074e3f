// Boxed::UID: a 16-byte identifier as an object, stored as its brace text.
#pragma once

#include "foundation/values/boxedinterfaces.h"
#include "foundation/object/object.h"

namespace QEL::Boxed {

class UID : public Object, public IBoxedUID {
  QEL_DECLARE_CLASS(UID)
 public:
  UID() = default;
  explicit UID(const ::QEL::UID& uid) : value(uid) {}
  UID(const UID& other) : Object(other), IBoxedUID(), value(other.value) {}
  // Public so that classes can embed one.
  ~UID() override = default;

  // IUnknown: IBoxedUID shares the object's one count.
  tresult queryInterface(const ::QEL::UID& interfaceId, void** obj) override;
  uint32_t retain() override { return Object::retain(); }
  uint32_t release() override { return Object::release(); }

  // IBoxedUID
  void set(const ::QEL::UID& uid) override { value = uid; }
  void get(::QEL::UID& uid) const override { uid = value; }

  const ::QEL::UID& getValue() const { return value; }

  Object* clone() const override { return new UID(*this); }
  bool equals(const Object& other) const override;
  // "uid": the brace text; false when the stored text is not a UID.
  bool load(const Storage& storage) override;
  bool save(const Storage& storage) const override;
  bool toString(::QEL::String& text) const override;
  int getHashCode(int size) const override;

  // Script: "equals" with another object or a UID text.
  bool invokeMethod(::QEL::Variant& result, IMessage& call) override;

 private:
  ::QEL::UID value{};
};

}  // namespace QEL::Boxed
