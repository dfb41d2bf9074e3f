// Boxed::Formatter: a scriptable object around one named formatter, whose
// Formatter operations it answers by handing them to that formatter.
#pragma once

#include "foundation/formatters/formatter.h"
#include "foundation/object/object.h"

namespace QEL::Boxed {

class Formatter : public Object, public ::QEL::Formatter {
  QEL_DECLARE_CLASS(Formatter)
 public:
  // Wraps nothing: the Formatter operations and the script methods do
  // nothing (flags 0, no name, print and scan false).
  Formatter() = default;
  // Wraps the formatter with a reference of its own; null wraps nothing.
  explicit Formatter(::QEL::Formatter* formatter);
  // Wraps the same formatter.
  Formatter(const Formatter& other);

  // IUnknown: Formatter with this object's table, then the common
  // interfaces, then whatever the wrapped formatter answers.
  tresult queryInterface(const ::QEL::UID& interfaceId, void** obj) override;
  uint32_t retain() override { return Object::retain(); }
  uint32_t release() override { return Object::release(); }

  // Formatter: handed on to the wrapped formatter.
  int getFlags() const override;
  bool print(::QEL::String& text, const ::QEL::Variant& value) const override;
  bool scan(::QEL::Variant& value, const ::QEL::String& text) const override;
  const char* getName() const override;

  Object* clone() const override { return new Formatter(*this); }

  // Script: "print" (value) -> string and "scan" (string) -> value.
  bool invokeMethod(::QEL::Variant& result, IMessage& call) override;

 protected:
  ~Formatter() override;

 private:
  ::QEL::Formatter* wrapped = nullptr;
};

}  // namespace QEL::Boxed
