#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class CorePoolStore;

// A fixed set of equally sized items made in one block when the pool is
// created; it never grows. Taking and giving back are safe from any thread.
//
// Every item, pooled or from the heap, carries a hidden header naming where
// it came from, so it always goes back to its own pool, and a pool that is
// destroyed while items are still out keeps its block until the last one
// is given back: a tree that outlives the pools is freed safely.
class CoreObjectPool {
public:
  CoreObjectPool(uint32_t itemSize, uint32_t itemCount, const char* name);
  ~CoreObjectPool();
  CoreObjectPool(const CoreObjectPool&) = delete;
  CoreObjectPool& operator=(const CoreObjectPool&) = delete;

  // An item of at least `size` bytes, 16-byte aligned: from the pool when it
  // has one and the size fits, else from the heap. Null only when the heap
  // refuses too.
  void* take(std::size_t size);
  // Returns an item from any pool's take() to where it came from.
  static void give(void* item);
  // Whether the item came from a pool (not the heap).
  static bool isPooled(const void* item);

  const std::string& name() const { return name_; }
  uint32_t itemSize() const { return itemSize_; }
  uint32_t capacity() const;
  uint32_t inUse() const;
  uint32_t available() const;

private:
  CorePoolStore* store_;
  std::string name_;
  uint32_t itemSize_;
};

// The library's pools, made on first use (the library touches them while
// it loads) and destroyed at unload in reverse order.
struct CorePools {
  CoreObjectPool attribute;
  CoreObjectPool attributeValue;
  CoreObjectPool attributes;
  CoreObjectPool attributeQueue;
  CoreObjectPool smallString;
};
CorePools& corePools();

// Largest string storage (terminator included) served by the string pool.
constexpr std::size_t kSmallStringSize = 32;
