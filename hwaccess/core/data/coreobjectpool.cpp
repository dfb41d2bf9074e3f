/*
 * Serves fixed-size items from one preallocated block and falls back to single heap allocations
 * when the list is empty or the request is too large. The header in front of an item names its
 * store, so giving back needs only the pointer. The store lives apart from the pool object and
 * counts references, one for the pool and one for each item out. A mutex guards its free list and
 * counters.
 */
#include "core/data/coreobjectpool.h"

#include <atomic>
#include <mutex>

#include "core/runtime/corememory.h"

namespace {
// In front of every item: the store it came from (null: the heap).
struct alignas(16) ItemHeader {
  CorePoolStore* store;
};
// Items start right behind the header, so its 16 bytes keep them on the block's 16-byte alignment.
static_assert(sizeof(ItemHeader) == 16);

// The link lies in the first bytes of the free item itself and is overwritten once the item is in
// use.
struct FreeItem {
  FreeItem* next;
};

ItemHeader* headerOf(const void* item) {
  return reinterpret_cast<ItemHeader*>(const_cast<char*>(static_cast<const char*>(item)) - sizeof(ItemHeader));
}
}  // namespace

// What pooled items point to. Referenced by the pool and by every item out;
// the last reference frees the block.
class CorePoolStore {
public:
  CorePoolStore(uint32_t itemSize, uint32_t itemCount) {
    // Rounding up to 16 keeps each header and item in the block aligned: an item size of 40 gives
    // 48 + 16 = 64 bytes.
    stride_ = ((std::size_t(itemSize) + 15) & ~std::size_t(15)) + sizeof(ItemHeader);
    if (itemCount == 0) return;
    block_ = static_cast<char*>(coreAlignedAlloc(stride_ * itemCount));
    if (!block_) return;  // an empty pool: everything comes from the heap
    // Going from the last item to the first leaves item 0 at the head of the list.
    for (uint32_t i = itemCount; i-- > 0;) {
      auto* header = reinterpret_cast<ItemHeader*>(block_ + std::size_t(i) * stride_);
      header->store = this;
      auto* item = reinterpret_cast<FreeItem*>(header + 1);
      item->next = free_;
      free_ = item;
    }
    capacity_ = itemCount;
  }

  void* take() {
    std::lock_guard lock(mutex_);
    FreeItem* item = free_;
    if (!item) return nullptr;
    free_ = item->next;
    item->next = nullptr;  // the free-list link is not part of the object
    ++inUse_;
    ++references_;
    return item;
  }

  void give(void* item) {
    bool last;
    {
      std::lock_guard lock(mutex_);
      --inUse_;
      // After close() the item is not linked again; only the counts change.
      if (open_) {
        auto* freeItem = static_cast<FreeItem*>(item);
        freeItem->next = free_;
        free_ = freeItem;
      }
      last = --references_ == 0;
    }
    // Deleting waits until the lock is released, because the mutex is a member of the store.
    if (last) delete this;
  }

  // The pool goes away; items still out keep the store alive.
  void close() {
    bool last;
    {
      std::lock_guard lock(mutex_);
      open_ = false;
      free_ = nullptr;
      capacity_ = 0;
      last = --references_ == 0;
    }
    if (last) delete this;
  }

  uint32_t capacity() {
    std::lock_guard lock(mutex_);
    return capacity_;
  }
  uint32_t inUse() {
    std::lock_guard lock(mutex_);
    return inUse_;
  }
  uint32_t available() {
    std::lock_guard lock(mutex_);
    uint32_t count = 0;
    // Walks the whole free list under the lock, so the cost grows with the number of free items.
    for (FreeItem* item = free_; item; item = item->next) ++count;
    return count;
  }

private:
  ~CorePoolStore() { coreAlignedFree(block_); }

  std::mutex mutex_;
  char* block_ = nullptr;
  std::size_t stride_ = 0;
  FreeItem* free_ = nullptr;
  uint32_t capacity_ = 0;
  uint32_t inUse_ = 0;
  uint64_t references_ = 1;  // the pool itself
  bool open_ = true;
};

CoreObjectPool::CoreObjectPool(uint32_t itemSize, uint32_t itemCount, const char* name)
    : store_(new CorePoolStore(itemSize, itemCount)), name_(name ? name : ""), itemSize_(itemSize) {}

CoreObjectPool::~CoreObjectPool() { store_->close(); }

void* CoreObjectPool::take(std::size_t size) {
  if (size <= itemSize_) {
    if (void* item = store_->take()) return item;
  }
  auto* header = static_cast<ItemHeader*>(coreAlignedAlloc(sizeof(ItemHeader) + size));
  if (!header) return nullptr;
  // A null store tells give() to free this allocation directly.
  header->store = nullptr;
  return header + 1;
}

void CoreObjectPool::give(void* item) {
  if (!item) return;
  ItemHeader* header = headerOf(item);
  if (header->store)
    header->store->give(item);
  else
    coreAlignedFree(header);
}

bool CoreObjectPool::isPooled(const void* item) { return item && headerOf(item)->store != nullptr; }

uint32_t CoreObjectPool::capacity() const { return store_->capacity(); }
uint32_t CoreObjectPool::inUse() const { return store_->inUse(); }
uint32_t CoreObjectPool::available() const { return store_->available(); }
