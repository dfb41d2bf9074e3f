/*
 * Keeps texts as Boxed::String objects in an owning ObjectList, so each entry is released with the
 * list. Texts go in through add or load and are compared by content, from the front. Saving queues
 * the entry objects themselves, and loading takes such objects back from the same queue.
 */
#include "foundation/containers/stringlist.h"

#include "foundation/values/boxedstring.h"
#include "foundation/object/storage.h"
#include "foundation/text/variant.h"

namespace QEL {

QEL_DEFINE_CLASS(StringList, Object, nullptr);

namespace {
// A plain value: documents from outside may hold one.
[[maybe_unused]] const bool stringListIsDocumentValue = (StringList::metaClass.markDocumentValue(), true);
}  // namespace

namespace {

constexpr const char* kUnnamedQueue = "";

// The cast is unchecked, so nothing but a non-null Boxed::String may enter entries: add creates
// one and load tests for it.
const String& textOf(const Object* entry) { return static_cast<const Boxed::String*>(entry)->getText(); }

}  // namespace

StringList::StringList() { entries.setOwning(true); }

StringList::StringList(const StringList& other) : Object(other), entries(other.entries) {}

bool StringList::add(const String& text) {
  auto* entry = new Boxed::String(text);
  if (entry == nullptr) {
    return false;
  }
  if (!entries.add(entry)) {
    // The list takes the new entry's only reference on success; on failure it is still held here
    // and must be given back.
    entry->release();
    return false;
  }
  return true;
}

String StringList::at(int index) const {
  const Object* entry = entries.at(index);
  return entry != nullptr ? textOf(entry) : String();
}

bool StringList::contains(const String& text) const {
  for (ObjectListIterator iterator(&entries); !iterator.done();) {
    if (textOf(iterator.next()).compare(text) == 0) {
      return true;
    }
  }
  return false;
}

bool StringList::remove(const String& text) {
  for (ObjectListIterator iterator(&entries); !iterator.done();) {
    Object* entry = iterator.next();
    if (textOf(entry).compare(text) == 0) {
      // The list's remove does not release, so the entry is still alive for the release that
      // follows. The iterator has already stepped beyond it.
      entries.remove(entry);
      entry->release();
      return true;
    }
  }
  return false;
}

bool StringList::save(const Storage& storage) const {
  IAttributeList* attributes = storage.getAttributes();
  if (attributes == nullptr) {
    return false;
  }
  for (ObjectListIterator iterator(&entries); !iterator.done();) {
    Variant value;
    value.setObject(iterator.next()->asUnknown(), false);
    attributes->queueAttribute(kUnnamedQueue, value, AttributeFlags::kShare);
  }
  return true;
}

bool StringList::load(const Storage& storage) {
  IAttributeList* attributes = storage.getAttributes();
  if (attributes == nullptr) {
    return false;
  }
  entries.setOwning(true);
  Variant value;
  while (attributes->unqueueAttribute(kUnnamedQueue, value)) {
    if (value.valueType() == VariantRecord::kObject && value.object != nullptr) {
      // The queue hands over its reference: inside the value when the value
      // owns it, else directly to this caller.
      IUnknown* object = value.object;
      // The extra reference keeps the object alive through the clear below, which gives up the
      // value's own. Either way exactly one reference is then left to pass on.
      if (value.isOwning()) {
        object->retain();
      }
      value.clear();
      auto* entry = castObject<Boxed::String>(object);
      // A stored entry takes the reference along; an object of another class, or one that found no
      // room, is released instead.
      if (entry == nullptr || !entries.add(entry)) {
        object->release();
      }
    }
    value.clear();
  }
  return true;
}

}  // namespace QEL
