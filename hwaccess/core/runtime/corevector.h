#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <algorithm>
#include <limits>
#include <new>
#include <type_traits>

#include "core/runtime/corememory.h"

// The plug-in's growable array: one 16-byte-aligned block of `capacity`
// elements, grown in multiples of a growth step. It owns its storage, never
// what pointer elements point to.
template <typename T>
class CoreVector {
  static_assert(std::is_trivially_copyable_v<T> && std::is_default_constructible_v<T>,
                "elements are moved bytewise");

public:
  explicit CoreVector(int32_t growthStep = 5) : growthStep_(growthStep > 0 ? growthStep : 1) {}
  CoreVector(const CoreVector&) = delete;
  CoreVector& operator=(const CoreVector&) = delete;
  virtual ~CoreVector() { coreAlignedFree(items_); }

  int32_t count() const { return count_; }
  int32_t capacity() const { return capacity_; }
  int32_t growthStep() const { return growthStep_; }
  void setGrowthStep(int32_t step) { growthStep_ = step > 0 ? step : 1; }
  bool empty() const { return count_ == 0; }

  T& operator[](int32_t index) { return items_[index]; }
  const T& operator[](int32_t index) const { return items_[index]; }
  T* begin() { return items_; }
  T* end() { return items_ + count_; }
  const T* begin() const { return items_; }
  const T* end() const { return items_ + count_; }

  // Changes the capacity to n rounded up to the growth step. Shrinking below
  // the count cuts the count. False (vector unchanged) when memory runs out.
  bool Resize(int32_t n) {
    if (n == capacity_) return true;
    if (n <= 0) {
      coreAlignedFree(items_);
      items_ = nullptr;
      count_ = capacity_ = 0;
      return true;
    }
    int64_t rounded = (int64_t(n) + growthStep_ - 1) / growthStep_ * growthStep_;
    if (rounded == capacity_) return true;
    if (rounded > std::numeric_limits<int32_t>::max() ||
        uint64_t(rounded) > std::numeric_limits<std::size_t>::max() / sizeof(T))
      return false;
    T* grown = static_cast<T*>(coreAlignedAlloc(std::size_t(rounded) * sizeof(T)));
    if (!grown) return false;
    for (int64_t i = 0; i < rounded; ++i) new (&grown[i]) T();
    int32_t kept = int32_t(std::min<int64_t>(count_, rounded));
    if (kept > 0) std::memcpy(static_cast<void*>(grown), items_, std::size_t(kept) * sizeof(T));
    coreAlignedFree(items_);
    items_ = grown;
    count_ = kept;
    capacity_ = int32_t(rounded);
    return true;
  }

  // Grows first when needed, asking for the larger of count + 1 and one and
  // a half times the capacity. False when the vector could not grow.
  bool append(const T& item) {
    if (!reserveOneMore()) return false;
    items_[count_++] = item;
    return true;
  }

  bool insertAt(int32_t index, const T& item) {
    if (index < 0 || index > count_ || !reserveOneMore()) return false;
    std::memmove(static_cast<void*>(items_ + index + 1), items_ + index, std::size_t(count_ - index) * sizeof(T));
    items_[index] = item;
    ++count_;
    return true;
  }

  void removeAt(int32_t index) {
    if (index < 0 || index >= count_) return;
    std::memmove(static_cast<void*>(items_ + index), items_ + index + 1, std::size_t(count_ - index - 1) * sizeof(T));
    --count_;
    items_[count_] = T();
  }

  // Empties the vector and frees its storage.
  void clear() { Resize(0); }

private:
  bool reserveOneMore() {
    if (count_ + 1 <= capacity_) return true;
    if (count_ == std::numeric_limits<int32_t>::max()) return false;
    int64_t wanted = std::max<int64_t>(int64_t(count_) + 1, int64_t(capacity_) + capacity_ / 2);
    return Resize(int32_t(std::min<int64_t>(wanted, std::numeric_limits<int32_t>::max())));
  }

  T* items_ = nullptr;
  int32_t count_ = 0;
  int32_t capacity_ = 0;
  int32_t growthStep_;
};

using CoreObjectVector = CoreVector<void*>;
