/*
 * Keeps a list of live objects that can be looked up by name, class or position. Neither an object
 * nor a name can appear twice, and lookups scan the entries in order of registration. Lookups
 * return plain pointers without adding a reference, so a caller who keeps one must retain it.
 */
#include "objecttable.h"

#include <algorithm>

#include "qel/plugins.h"

namespace QEL {

ObjectTable& ObjectTable::instance() {
  // Never destroyed: objects unregister themselves from exit handlers.
  static ObjectTable* const table = new ObjectTable();
  return *table;
}

tresult ObjectTable::queryInterface(const UID& requested, void** obj) {
  if (obj == nullptr) {
    return kNoInterface;
  }
  if (requested == kIUnknownUID || requested == IObjectTable::iid) {
    *obj = static_cast<IObjectTable*>(this);
    return kResultOk;
  }
  *obj = nullptr;
  return kNoInterface;
}

tresult ObjectTable::registerObject(IUnknown* object, const UID& classId, const char* name, int flags) {
  if (object == nullptr || name == nullptr || name[0] == '\0') {
    return kInvalidArgument;
  }
  for (const Entry& entry : entries_) {
    if (entry.object == object || entry.name == name) {
      return kResultFalse;
    }
  }
  // Without kRetain the table holds a bare pointer, and the object must be unregistered before it
  // is destroyed.
  const bool retained = (flags & kRetain) != 0;
  if (retained) {
    object->retain();
  }
  entries_.push_back(Entry{object, classId, name, retained});
  return kResultOk;
}

tresult ObjectTable::unregisterObject(IUnknown* object) {
  const auto found =
      std::find_if(entries_.begin(), entries_.end(), [object](const Entry& entry) { return entry.object == object; });
  if (object == nullptr || found == entries_.end()) {
    return kResultFalse;
  }
  // Copied because erasing invalidates found, while the object is still needed for the release
  // below.
  const Entry entry = *found;
  entries_.erase(found);
  // Released after the entry is gone: the object's end may unregister others.
  if (entry.retained) {
    entry.object->release();
  }
  return kResultOk;
}

IUnknown* ObjectTable::getObjectByName(const char* name) const {
  if (name == nullptr) {
    return nullptr;
  }
  for (const Entry& entry : entries_) {
    if (entry.name == name) {
      return entry.object;
    }
  }
  return nullptr;
}

// If several objects share a class, the one registered first is returned.
IUnknown* ObjectTable::getObjectByClass(const UID& classId) const {
  for (const Entry& entry : entries_) {
    if (entry.classId == classId) {
      return entry.object;
    }
  }
  return nullptr;
}

// Unregistering moves later entries down by one, so an index holds only until the next removal.
IUnknown* ObjectTable::getObjectAt(int index) const {
  return index >= 0 && static_cast<size_t>(index) < entries_.size() ? entries_[static_cast<size_t>(index)].object
                                                                    : nullptr;
}

// The text belongs to the entry; copy it if it must outlast a change to the table.
const char* ObjectTable::getNameAt(int index) const {
  return index >= 0 && static_cast<size_t>(index) < entries_.size() ? entries_[static_cast<size_t>(index)].name.c_str()
                                                                    : nullptr;
}

}  // namespace QEL

QEL_EXPORT QEL::IObjectTable* QELGetObjectTable() { return &QEL::ObjectTable::instance(); }
