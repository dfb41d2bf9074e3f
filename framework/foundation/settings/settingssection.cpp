/*
 * Keeps one path with its values and stores both in an attribute list. The values are made by the
 * first makeAttributes call and belong to the section until load replaces them or the section is
 * destroyed. compare orders sections by path, which the sorted array in Settings depends on.
 */
#include "foundation/settings/settingssection.h"

#include "foundation/storage/attributes.h"
#include "foundation/settings/settingsstorage.h"
#include "foundation/object/storage.h"

namespace QEL {

QEL_DEFINE_CLASS(Settings::Section, Object, "Section");

Settings::Section::Section(const String& sectionPath) : path(sectionPath) {}

Settings::Section::Section(const Section& other) : Object(other), path(other.path) {
  // A section whose values were never made is copied without values too.
  if (other.attributes != nullptr) {
    attributes = new Attributes(*other.attributes);
  }
}

Settings::Section::~Section() {
  if (attributes != nullptr) {
    attributes->release();
  }
}

Attributes* Settings::Section::makeAttributes() {
  if (attributes == nullptr) {
    attributes = new Attributes;
  }
  return attributes;
}

Object* Settings::Section::clone() const { return new Section(*this); }

int Settings::Section::compare(const Object& other) const {
  if (other.canCast(Section::metaClass)) {
    return path.compare(static_cast<const Section&>(other).path);
  }
  return Object::compare(other);
}

bool Settings::Section::load(const Storage& storage) {
  IAttributeList* list = storage.getAttributes();
  if (list == nullptr) {
    return false;
  }
  SettingsStorage source(*list);
  String text;
  source.getString("path", text);
  path = text;
  // The class argument asks for Attributes only, which the cast below relies on. The reference
  // passes to the section; if nothing was queued, the old values are still released and the
  // section is left without any.
  Object* values = source.unqueueObject(MutableCString(), Attributes::metaClass);
  if (attributes != nullptr) {
    attributes->release();
  }
  attributes = static_cast<Attributes*>(values);
  return true;
}

bool Settings::Section::save(const Storage& storage) const {
  IAttributeList* list = storage.getAttributes();
  if (list == nullptr) {
    return false;
  }
  Variant text;
  text.setString(path);
  list->setAttribute("path", text, 0);
  if (attributes != nullptr) {
    Variant values;
    values.setObject(attributes->asUnknown(), false);
    // Shared rather than borrowed: whoever keeps the saved list must not
    // outlive the values it points at.
    list->queueAttribute(MutableCString(), values, AttributeFlags::kShare);
  }
  return true;
}

}  // namespace QEL
