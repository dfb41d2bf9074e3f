/*
 * Reads a configuration document into a Loader and passes its entries on to the process-wide
 * Registry. load first replaces the Loader's own entries with those of the storage, then splits
 * each id into section and key and sets the value.
 */
#include "foundation/settings/configurationloader.h"

#include <cstring>

#include "foundation/values/attribute.h"
#include "foundation/settings/configurationregistry.h"
#include "foundation/settings/settingsstorage.h"
#include "foundation/object/storage.h"

namespace QEL {

QEL_DEFINE_CLASS(Loader, PersistentAttributes, "Configuration");

Object* Loader::clone() const { return new Loader(*this); }

bool Loader::load(const Storage& storage) {
  IAttributeList* list = storage.getAttributes();
  // Loading a loader from itself keeps the entries it has.
  if (list == nullptr || castObject<Attributes>(list) != this) {
    removeAll();
    if (list != nullptr) {
      SettingsStorage source(*list);
      // Each entry comes out with a reference that the loop has to release. kShare gives an object
      // value a reference of its own, so it outlives its entry.
      while (Object* object = source.unqueueObject(MutableCString(), Attribute::metaClass)) {
        auto* entry = static_cast<Attribute*>(object);
        setAttribute(entry->getName(), entry->getValue(), AttributeFlags::kShare);
        entry->release();
      }
    }
  }

  Registry* registry = Registry::instance();
  // Without a registry the entries stay in this object and the load still counts as done.
  if (registry == nullptr) {
    return true;
  }
  const int total = countAttributes();
  for (int index = 0; index < total; ++index) {
    MutableCString id;
    Variant value;
    getAttributeName(id, index);
    getAttributeValue(value, index);
    // Sections may hold dots themselves ("GUI.StandardDialog"); keys never do.
    const char* text = id.str();
    const char* dot = std::strrchr(text, '.');
    if (dot == nullptr) {
      continue;
    }
    MutableCString section;
    // For "GUI.StandardDialog.width" the last dot is at 18, so the section is "GUI.StandardDialog"
    // and the key "width".
    id.substring(section, 0, static_cast<int>(dot - text));
    registry->setValue(section.str(), dot + 1, value);
  }
  return true;
}

}  // namespace QEL
