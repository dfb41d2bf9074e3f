#include "foundation/storage/attributequeue.h"

#include "foundation/values/attribute.h"
#include "foundation/base/ownedpointers.h"

namespace QEL {

QEL_DEFINE_CLASS(AttributeQueue, ObjectArray, nullptr);

namespace {
[[maybe_unused]] const bool attributeQueueRecordSet =
    (AttributeQueue::metaClass.setClassUID(AttributeQueue::kClassUID),
     AttributeQueue::metaClass.setSecondaryNamespace("System"), true);
}  // namespace

AttributeQueue::AttributeQueue() { setOwning(true); }

AttributeQueue::AttributeQueue(const AttributeQueue& other) : ObjectArray(other), IAttributeQueue() {}

AttributeQueue::~AttributeQueue() {
  releaseAndClear(readIterator);
  ObjectArray::removeAll(&Attribute::fetchValue);
}

tresult AttributeQueue::queryInterface(const UID& interfaceId, void** obj) {
  if (interfaceId == IAttributeQueue::iid) {
    *obj = static_cast<IAttributeQueue*>(this);
    retain();
    return kResultOk;
  }
  return ObjectArray::queryInterface(interfaceId, obj);
}

bool AttributeQueue::queue(const Variant& value, int valueFlags) {
  auto* entry = new Attribute;
  if (entry == nullptr) {
    Attribute::releaseAdopted(value, valueFlags);
    return false;
  }
  entry->setValue(value, valueFlags);
  if (!add(entry)) {
    entry->release();
    return false;
  }
  return true;
}

bool AttributeQueue::queueTaking(Variant& value) {
  auto* entry = new Attribute;
  if (entry == nullptr) {
    return false;
  }
  entry->takeValueFrom(value);
  if (!add(entry)) {
    entry->takeValue(value);
    entry->release();
    return false;
  }
  return true;
}

bool AttributeQueue::unqueue(Variant& value) {
  if (readIterator == nullptr) {
    readIterator = newIterator();
    if (readIterator == nullptr) {
      return false;
    }
  }
  // Always read from the front: a read from an empty queue moves the
  // iterator past the end, where values queued afterwards would never be seen.
  readIterator->first();
  Object* item = readIterator->next();
  if (item == nullptr) {
    return false;
  }
  remove(item);
  if (item->canCast(Attribute::metaClass)) {
    static_cast<Attribute*>(item)->takeValue(value);
    item->release();
  } else {
    // Added through the array's own operations: the item is the value, and
    // the queue's reference passes to out.
    value.setObject(item->asUnknown(), true);
    item->release();
  }
  return true;
}

Object* AttributeQueue::clone() const { return new AttributeQueue(*this); }

}  // namespace QEL
