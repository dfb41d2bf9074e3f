#pragma once

#include <cstdint>

#include "core/runtime/corevector.h"

class CoreAttributeValue;

// An array of unnamed values; it owns them.
class CoreAttributeQueue {
public:
  CoreAttributeQueue() : values_(20) {}
  ~CoreAttributeQueue() { clear(); }
  CoreAttributeQueue(const CoreAttributeQueue&) = delete;
  CoreAttributeQueue& operator=(const CoreAttributeQueue&) = delete;

  // Taken from the "AttributeQueue2" pool (the heap when it is dry).
  static CoreAttributeQueue* create();
  static void destroy(CoreAttributeQueue* queue);

  // A new empty value at the end; null when no memory was left.
  CoreAttributeValue* append();
  int32_t count() const { return values_.count(); }
  CoreAttributeValue* at(int32_t index) const {
    return index >= 0 && index < values_.count() ? values_[index] : nullptr;
  }
  void clear();

private:
  CoreVector<CoreAttributeValue*> values_;
};
