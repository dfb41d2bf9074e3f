/*
 * Implements what containers share on top of a few virtual operations, chiefly add, at, count,
 * findEqual and newIterator, so a concrete container supplies the storage and inherits copying,
 * saving, loading and script access. Copying, saving and text search walk an iterator from
 * newIterator, skip null items and release the iterator when done. Saving queues the items in the
 * storage's attribute list and loading takes them out of that queue again. Whether the container
 * owns its items decides if copies are clones or the same pointers, and loading switches ownership
 * on first.
 */
#include "foundation/containers/container.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "foundation/object/attributelist.h"
#include "foundation/containers/containeriterator.h"
#include "foundation/base/ownedpointers.h"
#include "foundation/object/storage.h"
#include "foundation/text/variant.h"

namespace QEL {

QEL_DEFINE_ABSTRACT_CLASS(Container, Object, nullptr);

namespace {

const MethodRow containerMethods[] = {{"at", "index", "Object"},
                                      {"findEqual", "object_or_string", "Object"},
                                      {"newIterator", nullptr, "Iterator"},
                                      {nullptr, nullptr, nullptr}};
const PropertyRow containerProperties[] = {{"count", PropertyType::kUntyped, nullptr, nullptr},
                                           {nullptr, 0, nullptr, nullptr}};
// The comma expression runs both setters during static initialization; the bool exists to give
// them a place to run. Each table ends with a row whose name is null.
[[maybe_unused]] const bool containerTablesSet = (Container::metaClass.setMethodTable(containerMethods),
                                                  Container::metaClass.setPropertyTable(containerProperties), true);

constexpr const char* kCountAttribute = "count";
constexpr const char* kItemsQueue = "items";

// A script index: doubles are truncated; anything that is no number, or a
// number beyond the int range, reads as a position that holds nothing.
int scriptIndex(const VariantRecord& value) {
  switch (value.valueType()) {
    case VariantRecord::kInt:
      return value.intValue >= 0 && value.intValue <= INT32_MAX ? static_cast<int>(value.intValue) : -1;
    case VariantRecord::kFloat: {
      const double truncated = std::trunc(value.floatValue);
      // Truncation is toward zero: 2.9 gives 2, and -0.5 gives 0 because -0.0 passes the >= test.
      // -1.2 and NaN fail the range check and give -1; checking before the cast matters, as
      // casting an out-of-range double is undefined.
      return truncated >= 0.0 && truncated <= double(INT32_MAX) ? static_cast<int>(truncated) : -1;
    }
    default:
      return 0;
  }
}

// Passes false so that the result takes no reference of its own. A null object is still stored,
// which gives the script a null object.
void setBorrowedObject(Variant& result, Object* object) {
  result.setObject(object != nullptr ? object->asUnknown() : nullptr, false);
}

}  // namespace

tresult Container::queryInterface(const UID& interfaceId, void** obj) {
  if (interfaceId == IContainer::iid) {
    *obj = static_cast<IContainer*>(this);
    retain();
    return kResultOk;
  }
  return Object::queryInterface(interfaceId, obj);
}

IIterator* Container::createIterator() {
  Iterator* iterator = newIterator();
  return iterator != nullptr ? iterator->asIterator() : nullptr;
}

// Adds to what is already here; nothing is removed first. The ownership of this container, not of
// the source, decides between cloning and sharing pointers.
void Container::copyFrom(const Container& source) {
  Iterator* iterator = source.newIterator();
  if (iterator == nullptr) {
    return;
  }
  const bool owning = isOwning();
  auto addCopy = [&](Object* item) {
    Object* copy = owning ? item->clone() : item;
    // A refused clone has no other holder and is released; a refused shared pointer still belongs
    // to the source and is left alone.
    if (copy != nullptr && !add(copy) && owning) {
      copy->release();
    }
  };
  if (&source != this) {
    while (!iterator->done()) {
      if (Object* item = iterator->next()) {
        addCopy(item);
      }
    }
    iterator->release();
    return;
  }
  // Into itself, the walk would reach the copies it adds and never end: it
  // copies the items that were there when it began, each once.
  std::vector<Object*> items;
  while (!iterator->done()) {
    if (Object* item = iterator->next()) {
      items.push_back(item);
    }
  }
  iterator->release();
  for (Object* item : items) {
    addCopy(item);
  }
}

// The count is written before the iterator is made, so a false result can leave it in the list.
// Null items are counted by count() but not queued.
bool Container::save(const Storage& storage) const {
  IAttributeList* attributes = storage.getAttributes();
  if (attributes == nullptr) {
    return false;
  }
  Variant number;
  number.setInt(count());
  attributes->setAttribute(kCountAttribute, number, 0);
  Iterator* iterator = newIterator();
  if (iterator == nullptr) {
    return false;
  }
  while (!iterator->done()) {
    if (Object* item = iterator->next()) {
      // The entry holds a reference of its own, so it stays valid even when
      // the list is written after this container is gone.
      Variant value;
      value.setObject(item->asUnknown(), false);
      attributes->queueAttribute(kItemsQueue, value, AttributeFlags::kShare);
    }
  }
  iterator->release();
  return true;
}

bool Container::load(const Storage& storage) {
  IAttributeList* attributes = storage.getAttributes();
  if (attributes == nullptr) {
    return false;
  }
  // Each item added below brings a reference that this container must later release, so ownership
  // has to be on before the first add.
  setOwning(true);
  for (;;) {
    Variant value;
    // The stored count is not consulted: an exhausted queue or the first entry that is not an
    // object ends the loop. Items added up to then stay, and the result is still true.
    if (!attributes->unqueueAttribute(kItemsQueue, value) || value.valueType() != VariantRecord::kObject) {
      break;
    }
    Object* item = castObject<Object>(value.object);
    if (item == nullptr) {
      break;
    }
    // Our own reference; the variant's goes with it, so the queue's
    // reference passes to this container.
    item->retain();
    // A refused item gives back the reference just taken, leaving the variant to drop the last one
    // from the queue.
    if (!add(item)) {
      item->release();
    }
  }
  return true;
}

bool Container::getProperty(Variant& value, const MutableCString& name) const {
  if (name == "count") {
    value.setInt(count());
    return true;
  }
  return Object::getProperty(value, name);
}

// Returns true for a method known here even when nothing was found; other names go on to Object.
bool Container::invokeMethod(Variant& result, IMessage& call) {
  const char* id = call.getID();
  if (std::strcmp(id, "at") == 0) {
    setBorrowedObject(result, at(scriptIndex(call.getArg(0))));
    return true;
  }
  if (std::strcmp(id, "findEqual") == 0) {
    const VariantRecord& argument = call.getArg(0);
    if (argument.valueType() == VariantRecord::kObject) {
      if (Object* key = castObject<Object>(argument.object)) {
        setBorrowedObject(result, findEqual(key));
        return true;
      }
    }
    const String text(argument.valueType() == VariantRecord::kString ? argument.string : nullptr);
    // An argument that is neither a usable object nor a string arrives here as empty text. The
    // result is then left as it came in, so items with empty text cannot be found this way.
    if (text.isEmpty()) {
      return true;
    }
    Iterator* iterator = newIterator();
    if (iterator == nullptr) {
      return true;
    }
    while (!iterator->done()) {
      Object* item = iterator->next();
      String itemText;
      // Linear search: the first item in iteration order whose text matches wins, and items that
      // cannot give a text are passed over.
      if (item != nullptr && item->toString(itemText) && itemText == text) {
        setBorrowedObject(result, item);
        break;
      }
    }
    iterator->release();
    return true;
  }
  if (std::strcmp(id, "newIterator") == 0) {
    Iterator* inner = newIterator();
    if (inner == nullptr) {
      setBorrowedObject(result, nullptr);
      return true;
    }
    auto* iterator = new ContainerIterator(inner, this);
    if (iterator == nullptr) {
      inner->release();
      setBorrowedObject(result, nullptr);
      return true;
    }
    // The result must take its own reference, hence true, before the release below gives up the
    // one from creation.
    result.setObject(iterator->asUnknown(), true);
    iterator->release();  // the result holds the only reference
    return true;
  }
  return Object::invokeMethod(result, call);
}

}  // namespace QEL
