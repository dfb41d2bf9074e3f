// Vector: the plain growable array that containers and many classes embed.
#pragma once

#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

#include "qel/text.h"

namespace QEL {

// An element of a pointer vector; the vector never retains or releases it.
using Pointer = void*;

// A two-word element: a name and a function, a 16-byte identifier and the like.
struct Pair {
  void* first;
  void* second;
};
static_assert(sizeof(Pair) == 16);

// Elements live in one block from the text library's heap. The capacity is
// a multiple of the growth step when the block is made, so growing one
// element at a time reallocates only now and then. Removing the first
// element moves nothing: the elements start one slot later in the block (a
// queue read from the front stays linear), until the next reallocation.
template <class T>
class Vector {
  static_assert(std::is_trivially_copyable_v<T>, "elements are moved with memcpy");

 public:
  static constexpr int kDefaultGrowthStep = 5;

  explicit Vector(int growthStep = kDefaultGrowthStep) : step(growthStep > 0 ? growthStep : 1) {}
  Vector(const Vector&) = delete;
  Vector& operator=(const Vector&) = delete;
  ~Vector() { removeAll(); }

  int count() const { return itemCount; }
  int capacity() const { return itemCapacity; }
  int growthStep() const { return step; }
  bool isEmpty() const { return itemCount == 0; }

  T* items() { return block; }
  const T* items() const { return block; }
  // A zero element for an index out of range.
  T at(int index) const { return index >= 0 && index < itemCount ? block[index] : T{}; }
  void set(int index, T value) {
    if (index >= 0 && index < itemCount) {
      block[index] = value;
    }
  }

  // Sets the capacity to wanted, rounded up to the growth step; 0 or less
  // frees the block. False when no memory could be had: nothing changes then.
  bool resize(int wanted) {
    if (wanted == itemCapacity) {
      return true;
    }
    if (wanted <= 0) {
      removeAll();
      return true;
    }
    const int64_t rounded = int64_t(wanted) + step - ((wanted - 1) % step) - 1;
    if (rounded == itemCapacity) {
      return true;
    }
    if (rounded > std::numeric_limits<int>::max()) {
      return false;
    }
    const auto newCapacity = static_cast<int>(rounded);
    auto* newBlock = static_cast<T*>(core_malloc(size_t(newCapacity) * sizeof(T)));
    if (newBlock == nullptr) {
      return false;
    }
    // Unused slots read as zero, so a vector of identifiers or pairs never
    // hands out garbage.
    std::memset(static_cast<void*>(newBlock), 0, size_t(newCapacity) * sizeof(T));
    if (itemCount > newCapacity) {
      itemCount = newCapacity;
    }
    if (block != nullptr) {
      std::memcpy(static_cast<void*>(newBlock), block, size_t(itemCount) * sizeof(T));
    }
    if (base != nullptr) {
      core_free(base);
    }
    base = newBlock;
    block = newBlock;
    itemCapacity = newCapacity;
    return true;
  }

  // Room for one more element: the capacity grows by half (at least to
  // count + 1), rounded up to the growth step.
  bool reserveOneMore() {
    if (itemCount < itemCapacity) {
      return true;
    }
    int64_t wanted = int64_t(itemCapacity) + itemCapacity / 2;
    if (wanted < int64_t(itemCount) + 1) {
      wanted = int64_t(itemCount) + 1;
    }
    if (wanted > std::numeric_limits<int>::max()) {
      wanted = std::numeric_limits<int>::max();
    }
    if (wanted <= itemCount) {
      return false;
    }
    return resize(static_cast<int>(wanted));
  }

  // Appends; false when the vector could not grow.
  bool add(T value) {
    if (!reserveOneMore()) {
      return false;
    }
    block[itemCount++] = value;
    return true;
  }

  // Inserts at index (0 to count); false for another index or when the
  // vector could not grow.
  bool insertAt(int index, T value) {
    if (index < 0 || index > itemCount) {
      return false;
    }
    if (!reserveOneMore()) {
      return false;
    }
    std::memmove(static_cast<void*>(block + index + 1), block + index, size_t(itemCount - index) * sizeof(T));
    block[index] = value;
    ++itemCount;
    return true;
  }

  // Moves the following elements down and clears the vacated last slot;
  // the first element is dropped by starting one slot later.
  bool removeAt(int index) {
    if (index < 0 || index >= itemCount) {
      return false;
    }
    if (index == 0) {
      block[0] = T{};
      ++block;
      --itemCount;
      --itemCapacity;
      return true;
    }
    std::memmove(static_cast<void*>(block + index), block + index + 1, size_t(itemCount - index - 1) * sizeof(T));
    --itemCount;
    block[itemCount] = T{};
    return true;
  }

  // Exchanges the elements of the two vectors, with the blocks they lie in;
  // each keeps its growth step.
  void swapItems(Vector& other) {
    T* const otherBase = other.base;
    T* const otherBlock = other.block;
    const int32_t otherCount = other.itemCount;
    const int32_t otherCapacity = other.itemCapacity;
    other.base = base;
    other.block = block;
    other.itemCount = itemCount;
    other.itemCapacity = itemCapacity;
    base = otherBase;
    block = otherBlock;
    itemCount = otherCount;
    itemCapacity = otherCapacity;
  }

  // Frees the block; the elements are not looked at.
  void removeAll() {
    if (base != nullptr) {
      core_free(base);
    }
    base = nullptr;
    block = nullptr;
    itemCount = 0;
    itemCapacity = 0;
  }

 private:
  T* base = nullptr;   // the block as allocated
  T* block = nullptr;  // the first element, base or a few slots past it
  int32_t itemCount = 0;
  int32_t itemCapacity = 0;
  int32_t step;
};

}  // namespace QEL
