// Boxed::Variant: a Variant as an object, so that any value can sit in a container.
#pragma once

#include "foundation/values/boxedinterfaces.h"
#include "foundation/object/object.h"
#include "foundation/text/variant.h"

namespace QEL::Boxed {

class Variant : public Object, public IBoxedVariant {
  QEL_DECLARE_CLASS(Variant)
 public:
  // Holds the integer 0.
  Variant() { value.setInt(0); }
  // Holds a reference of its own only when the source holds one.
  explicit Variant(const ::QEL::Variant& source) : value(source) {}
  Variant(const Variant& other) : Object(other), IBoxedVariant(), value(other.value) {}
  // Public so that classes can embed one.
  ~Variant() override = default;

  // IUnknown: IBoxedVariant shares the object's one count.
  tresult queryInterface(const ::QEL::UID& interfaceId, void** obj) override;
  uint32_t retain() override { return Object::retain(); }
  uint32_t release() override { return Object::release(); }

  // IBoxedVariant
  void set(const ::QEL::Variant& source) override { value = source; }
  void get(::QEL::Variant& out) const override { out = value; }

  const ::QEL::Variant& getValue() const { return value; }

  Object* clone() const override { return new Variant(*this); }
  // Held objects are compared by their own equals, other values as variants.
  bool equals(const Object& other) const override;
  int compare(const Object& other) const override;
  // A held object's own text; otherwise the variant's text form.
  bool toString(::QEL::String& text) const override;

 private:
  ::QEL::Variant value;
};

}  // namespace QEL::Boxed
