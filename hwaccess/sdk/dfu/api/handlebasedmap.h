// A table of objects addressed by 32-bit handles: the slot index in the low
// 16 bits, a generation in the high 16, never 0. A removed object's handle
// stops working at once, and the slot that later takes another object hands
// out another handle, so a caller holding a stale handle never reaches the
// newcomer (until the 16-bit generation comes round again).
//
// Each table has its own lock, held only while the table itself changes.
// Lookups hand out a reference of their own, so an object removed by another
// thread meanwhile lives on until the caller lets go of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace tldfu {

template <typename T>
class TLHandleBasedMapT {
 public:
  // Slot indexes are 16 bits wide.
  static constexpr size_t kMaxSlots = 0x10000;

  TLHandleBasedMapT() = default;
  TLHandleBasedMapT(const TLHandleBasedMapT&) = delete;
  TLHandleBasedMapT& operator=(const TLHandleBasedMapT&) = delete;

  // The new handle, or 0 when every slot holds a live object.
  uint32_t AddObject(std::shared_ptr<T> object) {
    std::lock_guard<std::mutex> lock(mutex_);
    const bool freeSlotWaiting = freeHead_ < entries_.size();
    if (!freeSlotWaiting && entries_.size() >= kMaxSlots) {
      return 0;
    }
    if (++generation_ == 0) {
      ++generation_;
    }
    const uint32_t slot = freeSlotWaiting ? freeHead_ : static_cast<uint32_t>(entries_.size());
    const uint32_t handle = (static_cast<uint32_t>(generation_) << 16) | slot;
    if (freeSlotWaiting) {
      Entry& entry = entries_[slot];
      freeHead_ = entry.nextFree;
      entry.object = std::move(object);
      entry.handle = handle;
    } else {
      entries_.push_back(Entry{std::move(object), handle, 0});
      freeHead_ = static_cast<uint32_t>(entries_.size());
    }
    ++liveCount_;
    return handle;
  }

  // A reference to the object, or null for 0, an unknown or a stale handle.
  std::shared_ptr<T> GetObject(uint32_t handle) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const Entry* entry = Find(handle);
    return entry != nullptr ? entry->object : nullptr;
  }

  // Takes the object out of the table; null when the handle names none.
  std::shared_ptr<T> RemoveObject(uint32_t handle) {
    std::lock_guard<std::mutex> lock(mutex_);
    Entry* entry = const_cast<Entry*>(Find(handle));
    if (entry == nullptr) {
      return nullptr;
    }
    std::shared_ptr<T> object = std::move(entry->object);
    entry->object.reset();
    entry->handle = 0;
    entry->nextFree = freeHead_;
    freeHead_ = handle & 0xFFFF;
    --liveCount_;
    return object;
  }

  size_t LiveCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return liveCount_;
  }

  // Drops every object the table still holds and returns how many there were.
  // The objects are released after the lock is let go, since releasing one
  // may take a while (a device joins its worker).
  size_t Clear() {
    std::vector<Entry> entries;
    size_t live = 0;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      entries.swap(entries_);
      live = liveCount_;
      liveCount_ = 0;
      freeHead_ = 0;
    }
    return live;
  }

 private:
  struct Entry {
    std::shared_ptr<T> object;
    uint32_t handle = 0;
    uint32_t nextFree = 0;
  };

  const Entry* Find(uint32_t handle) const {
    const uint32_t slot = handle & 0xFFFF;
    if (handle == 0 || slot >= entries_.size() || entries_[slot].handle != handle) {
      return nullptr;
    }
    return &entries_[slot];
  }

  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
  size_t liveCount_ = 0;
  // Equal to the array length while no freed slot waits.
  uint32_t freeHead_ = 0;
  uint16_t generation_ = 0;
};

}  // namespace tldfu
