#include "foundation/containers/association.h"

#include "foundation/values/attribute.h"
#include "foundation/containers/containeritems.h"
#include "foundation/object/storage.h"
#include "foundation/text/variant.h"

namespace QEL {

QEL_DEFINE_CLASS(Association, Object, nullptr);

namespace {

constexpr const char* kKeyAttribute = "key";
constexpr const char* kValueAttribute = "value";
constexpr const char* kUnnamedQueue = "";

String textOf(const IAttributeList& attributes, const char* name) {
  Variant value;
  attributes.getAttribute(value, name);
  String text;
  value.toText(text);
  return text;
}

void setText(IAttributeList& attributes, const char* name, const String& text) {
  Variant value;
  value.setString(text, false);
  attributes.setAttribute(name, value, 0);
}

// The object a queue entry stands for: the value of an attribute entry, or
// the entry itself when it was put into the queue as a plain object.
Association* associationOf(IScriptObject* entry) {
  IAttribute* attribute = nullptr;
  if (queryInterfaceOf(entry, &attribute) != kResultOk || attribute == nullptr) {
    return castObject<Association>(entry);
  }
  const Variant& value = attribute->getValue();
  Association* association =
      value.valueType() == VariantRecord::kObject ? castObject<Association>(value.object) : nullptr;
  // The queue keeps the entry and its value alive.
  attribute->release();
  return association;
}

}  // namespace

bool Association::load(const Storage& storage) {
  IAttributeList* attributes = storage.getAttributes();
  if (attributes == nullptr) {
    return false;
  }
  key = textOf(*attributes, kKeyAttribute);
  value = textOf(*attributes, kValueAttribute);
  return true;
}

bool Association::save(const Storage& storage) const {
  IAttributeList* attributes = storage.getAttributes();
  if (attributes == nullptr) {
    return false;
  }
  setText(*attributes, kKeyAttribute, key);
  setText(*attributes, kValueAttribute, value);
  return true;
}

void Association::visitQueued(const Storage& storage, void (*visit)(void* context, const Association& entry),
                              void* context) {
  IAttributeList* attributes = storage.getAttributes();
  if (attributes == nullptr) {
    return;
  }
  // The queue is walked through the container it is rather than unqueued,
  // so that the list still holds every entry afterwards.
  Variant queue;
  if (!attributes->getAttribute(queue, kUnnamedQueue) || queue.valueType() != VariantRecord::kObject ||
      queue.object == nullptr) {
    return;
  }
  forEachContainerItem(queue.object, [&](IScriptObject* entry) {
    if (Association* association = associationOf(entry)) {
      visit(context, *association);
    }
  });
}

}  // namespace QEL
