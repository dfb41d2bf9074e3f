// Boxed::DateTime: a DateTime as an object, stored as its portable text.
#pragma once

#include "foundation/values/boxedinterfaces.h"
#include "foundation/values/datetime.h"
#include "foundation/object/object.h"

namespace QEL::Boxed {

class DateTime : public Object, public IBoxedDateTime {
  QEL_DECLARE_CLASS(DateTime)
 public:
  // 1900-01-01 00:00:00.000
  DateTime() = default;
  explicit DateTime(const ::QEL::DateTime& dateTime) : value(dateTime) {}
  DateTime(const DateTime& other) : Object(other), IBoxedDateTime(), value(other.value) {}
  // Public so that classes can embed one.
  ~DateTime() override = default;

  // IUnknown: IBoxedDateTime shares the object's one count.
  tresult queryInterface(const ::QEL::UID& interfaceId, void** obj) override;
  uint32_t retain() override { return Object::retain(); }
  uint32_t release() override { return Object::release(); }

  // IBoxedDateTime
  void set(const ::QEL::DateTime& dateTime) override { value = dateTime; }
  void get(::QEL::DateTime& dateTime) const override { dateTime = value; }

  const ::QEL::DateTime& getValue() const { return value; }

  Object* clone() const override { return new DateTime(*this); }
  // By ordinal: values that differ only in milliseconds are equal.
  bool equals(const Object& other) const override;
  int compare(const Object& other) const override;
  bool load(const Storage& storage) override;
  bool save(const Storage& storage) const override;

  // Script: the fields "year" ... "second" and "ms"; method "toOrdinal".
  bool getProperty(::QEL::Variant& result, const MutableCString& name) const override;
  bool setProperty(const MutableCString& name, const ::QEL::Variant& newValue) override;
  bool invokeMethod(::QEL::Variant& result, IMessage& call) override;

 private:
  // The field a script property names, or null.
  int32_t* fieldNamed(const MutableCString& name);
  const int32_t* fieldNamed(const MutableCString& name) const;

  ::QEL::DateTime value;
};

}  // namespace QEL::Boxed
