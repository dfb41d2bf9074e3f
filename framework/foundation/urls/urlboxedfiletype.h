// Boxed::FileType: a FileType as an object.
#pragma once

#include "foundation/object/object.h"
#include "foundation/urls/urlfiletype.h"

namespace QEL::Boxed {

class FileType : public Object {
  QEL_DECLARE_CLASS(FileType)
 public:
  FileType() = default;
  explicit FileType(const ::QEL::FileType& type) : value(type) {}
  FileType(const FileType& other) : Object(other), value(other.value) {}
  // Public so that classes can embed one.
  ~FileType() override = default;

  const ::QEL::FileType& getValue() const { return value; }
  void setValue(const ::QEL::FileType& type) { value = type; }

  Object* clone() const override { return new FileType(*this); }
  // Another Boxed::FileType with the same extension, ignoring case; else identity.
  bool equals(const Object& other) const override;
  // "description", "extension", "mimeType"; saved only when not empty.
  bool load(const Storage& storage) override;
  bool save(const Storage& storage) const override;
  // The description.
  bool toString(::QEL::String& text) const override;
  // Of the extension ignoring case, as equals compares it.
  int getHashCode(int size) const override;

  // Script: the string properties "description", "extension", "mimetype".
  bool getProperty(Variant& result, const MutableCString& name) const override;
  bool setProperty(const MutableCString& name, const Variant& newValue) override;

 private:
  // The member the script property names, or null.
  ::QEL::String* member(const MutableCString& name);

  ::QEL::FileType value;
};

}  // namespace QEL::Boxed
