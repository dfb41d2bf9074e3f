// Boxed::String: a String as an object, stored under "text".
#pragma once

#include "foundation/object/object.h"
#include "foundation/text/string.h"

namespace QEL::Boxed {

class String : public Object {
  QEL_DECLARE_CLASS(String)
 public:
  String() = default;
  // Shares the text's string object.
  explicit String(const ::QEL::String& text) : value(text) {}
  String(const String& other) : Object(other), value(other.value) {}
  // Public so that classes can embed one.
  ~String() override = default;

  const ::QEL::String& getText() const { return value; }
  void setText(const ::QEL::String& text) { value = text; }

  Object* clone() const override { return new String(*this); }
  // Case-sensitive, against another Boxed::String or the string of a
  // Boxed::Variant (a variant that holds no string reads as empty).
  bool equals(const Object& other) const override;
  int compare(const Object& other) const override;
  bool load(const Storage& storage) override;
  bool save(const Storage& storage) const override;
  bool toString(::QEL::String& text) const override;
  int getHashCode(int size) const override;

 private:
  // The text of another Boxed::String or Boxed::Variant; false for any other object.
  static bool textOf(const Object& other, ::QEL::String& text);

  ::QEL::String value;
};

}  // namespace QEL::Boxed
