/*
 * Turns an attribute tree into a stream of begin, value and end calls on a document writer, depth
 * first and in entry order. writeNode and writeValue call each other: the first walks a list's
 * entries, the second picks the form each value takes and comes back for nested lists. The archive
 * decides whether other objects are saved with their class name. A false from the writer or from
 * an object's save passes straight up, so containers already begun are left without their end
 * call.
 */
#include "foundation/storage/attributeswriter.h"

#include "foundation/storage/archive.h"
#include "foundation/values/attribute.h"
#include "foundation/storage/attributequeue.h"
#include "foundation/storage/attributes.h"
#include "foundation/object/storage.h"
#include "qel/json.h"

namespace QEL {

namespace {

// Entry names are UTF-8, as the readers make them.
String keyString(const MutableCString& name) { return String(name.str(), kEncodingUtf8); }

}  // namespace

AttributesWriter::AttributesWriter(Archive& targetArchive, IDocumentWriter& documentWriter)
    : archive(targetArchive), writer(documentWriter) {}

bool AttributesWriter::write(const MutableCString& key, Attributes& node) {
  const String keyText = keyString(key);
  return writeNode(keyText.object(), node, 0);
}

// The root is depth 0 and each nested container adds one, so lists pass at depths 0 to 511 and one
// at 512 is refused before its begin call.
bool AttributesWriter::writeNode(IStringObject* key, Attributes& node, int depth) {
  if (depth >= kMaxDepth || !writer.beginObject(key, node.asAttributeList())) {
    return false;
  }
  const int total = node.countAttributes();
  for (int index = 0; index < total; ++index) {
    Variant value;
    node.getAttributeValue(value, index);
    const String nameText(node.nameAt(index), kEncodingUtf8);
    if (!writeValue(nameText.object(), value, depth + 1)) {
      return false;
    }
  }
  return writer.endObject(key);
}

bool AttributesWriter::writeValue(IStringObject* key, const Variant& value, int depth) {
  if (value.valueType() != VariantRecord::kObject) {
    return writer.value(key, value);
  }
  // This test must precede the general object case: an Attributes is itself an Object and would
  // otherwise be saved as a typed one.
  if (auto* nested = castObject<Attributes>(value.object)) {
    return writeNode(key, *nested, depth);
  }
  if (auto* queue = castObject<AttributeQueue>(value.object)) {
    if (depth >= kMaxDepth || !writer.beginArray(key, static_cast<IAttributeQueue*>(queue))) {
      return false;
    }
    const String emptyKey;
    const int total = queue->count();
    for (int index = 0; index < total; ++index) {
      // The entry is copied out: a save below must not pull it from under us.
      Variant entryValue;
      Object* entry = queue->at(index);
      // An entry that is no Attribute leaves entryValue empty and is still written, so later
      // elements keep their positions.
      if (entry != nullptr && entry->canCast(Attribute::metaClass)) {
        entryValue = static_cast<Attribute*>(entry)->getValue();
      }
      if (!writeValue(emptyKey.object(), entryValue, depth + 1)) {
        return false;
      }
    }
    return writer.endArray(key);
  }
  Object* object = castObject<Object>(value.object);
  if (object == nullptr || archive.isUntyped()) {
    return writer.value(key, Variant());
  }
  auto* typed = new Attributes;
  if (typed == nullptr) {
    return false;
  }
  bool written = object->save(Storage(*typed, &archive));
  if (written) {
    // Set after the save, since a save may replace the whole list, as that of Attributes does, and
    // would drop the name.
    typed->setString(Archive::kTypeIdKey, object->getTypeInfo().getPersistentName());
    written = writeNode(key, *typed, depth);
  }
  typed->release();
  return written;
}

}  // namespace QEL
