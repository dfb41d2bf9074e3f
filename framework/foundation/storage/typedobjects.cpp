#include "foundation/storage/typedobjects.h"

#include "foundation/storage/archive.h"
#include "foundation/values/attribute.h"
#include "foundation/storage/attributequeue.h"
#include "foundation/storage/attributes.h"
#include "foundation/object/runtimeregistry.h"
#include "foundation/object/storage.h"
#include "foundation/text/textoutput.h"

namespace QEL {

namespace {

// The list interface replaces values by name only, which with repeated
// names (append mode) would hit the first entry of that name instead of the
// one being resolved; entries are replaced by position instead.
class EntryAccess : public Attributes {
 public:
  static Attribute* entry(const Attributes& list, int index) { return (list.*(&EntryAccess::entryAt))(index); }
};

// A new instance (one reference) of the class the stored values name, or
// null when there is none to be had.
Object* makeTypedObject(const MutableCString& typeName, Attributes& stored, Archive& archive) {
  const MetaClass* record = RuntimeRegistry::instance().getClassRegistry().findClass(typeName.str());
  if (record == nullptr) {
    debugWarning("The document names an unknown class \"%s\"; the object is skipped.", typeName.str());
    return nullptr;
  }
  // A document from outside must not reach a class whose load changes
  // the process (a configuration registry, settings, files): only value
  // classes on the allow list are made.
  if (!record->isDocumentValue()) {
    debugWarning("The document names the class \"%s\", which is not made from documents; the object is skipped.",
                 typeName.str());
    return nullptr;
  }
  if (record->getCreateFunction() == nullptr) {
    debugWarning("The class \"%s\" cannot be made from a document; the object is skipped.", typeName.str());
    return nullptr;
  }
  Object* object = record->createObject();
  if (object == nullptr) {
    return nullptr;
  }
  if (!object->load(Storage(stored, &archive))) {
    debugWarning("An object of class \"%s\" refused its stored values; the object is skipped.", typeName.str());
    object->release();
    return nullptr;
  }
  return object;
}

// The value that replaces a typed entry: the instance with its one
// reference, or an object value without an object.
Variant typedValue(Attributes& stored, Archive& archive, bool& isTyped) {
  Variant result;
  // Most nested lists name no class: one lookup tells, without the text.
  if (!stored.contains(Archive::kTypeIdKey)) {
    isTyped = false;
    return result;
  }
  const MutableCString typeName = stored.getCString(Archive::kTypeIdKey);
  isTyped = !typeName.isEmpty();
  if (isTyped) {
    Object* object = makeTypedObject(typeName, stored, archive);
    result.setObject(object != nullptr ? object->asUnknown() : nullptr, false);
  }
  return result;
}

void resolveQueue(AttributeQueue& queue, Archive& archive) {
  const int total = queue.count();
  for (int index = 0; index < total; ++index) {
    Object* item = queue.at(index);
    if (item == nullptr || !item->canCast(Attribute::metaClass)) {
      continue;
    }
    auto* entry = static_cast<Attribute*>(item);
    // Only object values can be typed: the rest are passed without a copy.
    if (entry->getValue().valueType() != VariantRecord::kObject) {
      continue;
    }
    // The copy keeps the stored values alive while the entry is replaced.
    const Variant value = entry->getValue();
    Attributes* stored = castObject<Attributes>(value.object);
    if (stored == nullptr) {
      continue;
    }
    resolveTypedObjects(*stored, archive);
    bool isTyped = false;
    const Variant replacement = typedValue(*stored, archive, isTyped);
    if (isTyped) {
      entry->setValue(replacement, AttributeFlags::kAdopt);
    }
  }
}

}  // namespace

void resolveTypedObjects(Attributes& node, Archive& archive) {
  const int total = node.countAttributes();
  for (int index = 0; index < total; ++index) {
    Attribute* entry = EntryAccess::entry(node, index);
    if (entry->getValue().valueType() != VariantRecord::kObject) {
      continue;
    }
    const Variant value = entry->getValue();
    Attributes* child = castObject<Attributes>(value.object);
    if (child == nullptr) {
      continue;
    }
    resolveTypedObjects(*child, archive);
    bool isTyped = false;
    const Variant replacement = typedValue(*child, archive, isTyped);
    if (isTyped) {
      entry->setValue(replacement, AttributeFlags::kAdopt);
    }
  }
  for (int index = 0; index < total; ++index) {
    if (EntryAccess::entry(node, index)->getValue().valueType() != VariantRecord::kObject) {
      continue;
    }
    const Variant value = EntryAccess::entry(node, index)->getValue();
    if (auto* queue = castObject<AttributeQueue>(value.object)) {
      resolveQueue(*queue, archive);
    }
  }
}

}  // namespace QEL
