/*
 * Implements the ordered list of named values that forms a document tree, together with the pools
 * its pieces come from. A list creates and frees its attributes through one allocator, by default
 * the pooled one here, so an attribute goes back the way it came. Getters and setters by name go
 * through find(), and a setter appends when the name is missing. Nested lists are freed by the
 * destructors of the attributes that hold them.
 */
#include "core/data/coreattributes.h"

#include <cstring>
#include <new>

#include "core/data/coreattributequeue.h"
#include "core/data/coreobjectpool.h"

namespace {
class PooledAttributeAllocator : public CoreAttributeAllocator {
public:
  CoreAttribute* createAttribute(std::string_view name, uint32_t flags) override {
    void* item = corePools().attribute.take(sizeof(CoreAttribute));
    return item ? new (item) CoreAttribute(name, flags) : nullptr;
  }
  void destroyAttribute(CoreAttribute* attribute) override {
    if (!attribute) return;
    // Pool items are raw memory, so the destructor is called by hand; it frees the payload, nested
    // lists included, before the item is given back.
    attribute->~CoreAttribute();
    CoreObjectPool::give(attribute);
  }
};

// The pools exist from the moment the library is loaded.
[[maybe_unused]] const bool poolsMadeAtLoad = (corePools(), true);
}  // namespace

CorePools& corePools() {
  // Built on first use, so static initialisers of other files can already take from the pools.
  static CorePools pools{
      CoreObjectPool(sizeof(CoreAttribute), 10000, "Attribute2"),
      CoreObjectPool(sizeof(CoreAttributeValue), 1000, "AttributeValue2"),
      CoreObjectPool(sizeof(CoreAttributes), 4000, "Attributes2"),
      CoreObjectPool(sizeof(CoreAttributeQueue), 1000, "AttributeQueue2"),
      CoreObjectPool(kSmallStringSize, 1000, "SmallStringPool"),
  };
  return pools;
}

CoreAttributeAllocator& coreDefaultAttributeAllocator() {
  // Never destroyed: trees that outlive the library's statics still free
  // their attributes through it.
  alignas(PooledAttributeAllocator) static unsigned char storage[sizeof(PooledAttributeAllocator)];
  static PooledAttributeAllocator* allocator = new (storage) PooledAttributeAllocator;
  return *allocator;
}

CoreAttributes* CoreAttributes::create() {
  void* item = corePools().attributes.take(sizeof(CoreAttributes));
  return item ? new (item) CoreAttributes : nullptr;
}

void CoreAttributes::destroy(CoreAttributes* attributes) {
  if (!attributes) return;
  attributes->~CoreAttributes();
  CoreObjectPool::give(attributes);
}

CoreAttribute* CoreAttributes::append(std::string_view name, uint32_t flags) {
  CoreAttribute* attribute = allocator_->createAttribute(name, flags);
  if (!attribute) return nullptr;
  if (!attributes_.append(attribute)) {
    allocator_->destroyAttribute(attribute);
    return nullptr;
  }
  return attribute;
}

CoreAttribute* CoreAttributes::find(std::string_view name) const {
  for (CoreAttribute* attribute : attributes_)
    if (name == attribute->name()) return attribute;
  return nullptr;
}

void CoreAttributes::remove(int32_t index) {
  if (index < 0 || index >= attributes_.count()) return;
  // The list holds plain pointers, so the attribute must be destroyed while its slot can still be
  // read.
  allocator_->destroyAttribute(attributes_[index]);
  attributes_.removeAt(index);
}

void CoreAttributes::clear() {
  for (CoreAttribute* attribute : attributes_) allocator_->destroyAttribute(attribute);
  attributes_.clear();
}

// The text is not copied: the view may go stale once the attribute is set again or removed.
std::string_view CoreAttributes::getString(std::string_view name) const {
  CoreAttribute* attribute = find(name);
  return attribute ? attribute->getString() : std::string_view();
}

int64_t CoreAttributes::getInteger(std::string_view name, int64_t fallback) const {
  CoreAttribute* attribute = find(name);
  // asInteger() gives 0 for a text or an object, so the type is checked first to return the
  // fallback instead. A float 2.7 reads as 2, while a string "7" gives the fallback.
  if (!attribute || (attribute->type() != CoreAttributeValue::kInteger && attribute->type() != CoreAttributeValue::kFloat))
    return fallback;
  return attribute->asInteger();
}

double CoreAttributes::getFloat(std::string_view name, double fallback) const {
  CoreAttribute* attribute = find(name);
  if (!attribute || (attribute->type() != CoreAttributeValue::kInteger && attribute->type() != CoreAttributeValue::kFloat))
    return fallback;
  return attribute->asFloat();
}

CoreAttributes* CoreAttributes::getObject(std::string_view name) const {
  CoreAttribute* attribute = find(name);
  return attribute ? attribute->getObject() : nullptr;
}

CoreAttributeQueue* CoreAttributes::getArray(std::string_view name) const {
  CoreAttribute* attribute = find(name);
  return attribute ? attribute->getArray() : nullptr;
}

bool CoreAttributes::setInteger(std::string_view name, int64_t value) {
  CoreAttribute* attribute = find(name);
  // An existing attribute keeps its place in the order; setting it frees what it held before, even
  // a whole nested list.
  if (!attribute) attribute = append(name);
  if (!attribute) return false;
  attribute->setInteger(value);
  return true;
}

bool CoreAttributes::setFloat(std::string_view name, double value) {
  CoreAttribute* attribute = find(name);
  if (!attribute) attribute = append(name);
  if (!attribute) return false;
  attribute->setFloat(value);
  return true;
}

bool CoreAttributes::setString(std::string_view name, std::string_view text) {
  CoreAttribute* attribute = find(name);
  if (!attribute) attribute = append(name);
  // After a failed copy the attribute stays in the list, but empty: its old value is already gone.
  return attribute && attribute->setString(text);
}
