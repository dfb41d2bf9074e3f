/*
 * Makes pooled arrays of unnamed values and ties the values' lifetime to the list: what append()
 * creates belongs to the queue until clear(), which the destructor also runs.
 */
#include "core/data/coreattributequeue.h"

#include <new>

#include "core/data/coreattributevalue.h"
#include "core/data/coreobjectpool.h"

CoreAttributeQueue* CoreAttributeQueue::create() {
  void* item = corePools().attributeQueue.take(sizeof(CoreAttributeQueue));
  return item ? new (item) CoreAttributeQueue : nullptr;
}

void CoreAttributeQueue::destroy(CoreAttributeQueue* queue) {
  if (!queue) return;
  queue->~CoreAttributeQueue();
  CoreObjectPool::give(queue);
}

CoreAttributeValue* CoreAttributeQueue::append() {
  CoreAttributeValue* value = CoreAttributeValue::create();
  if (!value) return nullptr;
  if (!values_.append(value)) {
    // The list did not take the value, so it would leak.
    CoreAttributeValue::destroy(value);
    return nullptr;
  }
  return value;
}

void CoreAttributeQueue::clear() {
  for (CoreAttributeValue* value : values_) CoreAttributeValue::destroy(value);
  values_.clear();
}
