/*
 * Stores an attribute list as a queue of its entries and restores it from there. save queues every
 * entry under the empty name in the storage's list, and load empties this list, then drains that
 * queue entry by entry, so a stored list can be loaded once. Both answer false when the storage
 * carries no list.
 */
#include "foundation/storage/persistentattributes.h"

#include "foundation/values/attribute.h"
#include "foundation/object/storage.h"

namespace QEL {

QEL_DEFINE_CLASS(PersistentAttributes, Attributes, nullptr);

namespace {

// The comma expression runs both setters during static initialisation; the trailing true is merely
// the value to store.
[[maybe_unused]] const bool persistentAttributesRecordSet =
    (PersistentAttributes::metaClass.setClassUID(PersistentAttributes::kClassUID),
     PersistentAttributes::metaClass.setSecondaryNamespace("System"), true);

// The typed accessors on the list a Storage points at, whatever implements it.
class StorageAccessor final : public AttributeAccessor {
 public:
  explicit StorageAccessor(IAttributeList& storageList) : list(storageList) {}

 protected:
  const IAttributeList& readList() const override { return list; }
  IAttributeList& writeList() override { return list; }

 private:
  IAttributeList& list;
};

}  // namespace

Object* PersistentAttributes::clone() const { return new PersistentAttributes(*this); }

bool PersistentAttributes::load(const Storage& storage) {
  IAttributeList* list = storage.getAttributes();
  if (list == nullptr) {
    return false;
  }
  if (castObject<Attributes>(list) == this) {
    return true;  // emptying first would lose every entry
  }
  removeAll();
  StorageAccessor source(*list);
  // Each object comes out with a reference that is released below. A repeated name overwrites the
  // earlier value: gain 1.5 followed by gain 2 leaves 2.
  while (Object* object = source.unqueueObject(MutableCString(), Attribute::metaClass)) {
    auto* entry = static_cast<Attribute*>(object);
    setAttribute(entry->getName(), entry->getValue(), AttributeFlags::kShare);
    entry->release();
  }
  return true;
}

bool PersistentAttributes::save(const Storage& storage) const {
  IAttributeList* list = storage.getAttributes();
  if (list == nullptr) {
    return false;
  }
  // The queue shares the entries themselves: each holds a reference of its own.
  const int total = countAttributes();
  for (int index = 0; index < total; ++index) {
    Variant entry;
    // The variant only borrows the entry; sharing in queueAttribute adds the reference that the
    // queue keeps.
    entry.setObject(entryAt(index)->asUnknown(), false);
    list->queueAttribute(MutableCString(), entry, AttributeFlags::kShare);
  }
  return true;
}

void PersistentAttributes::makeValidName(MutableCString&) const {}

}  // namespace QEL
