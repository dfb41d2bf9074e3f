/*
 * Allocates aligned blocks and resizes by allocating, copying and freeing, in that order, so
 * failure leaves the old block intact.
 */
#include "core/runtime/corememory.h"

#include <cstdlib>
#include <cstring>
#include <algorithm>

void* coreAlignedAlloc(std::size_t size) {
  // aligned_alloc wants a multiple of the alignment; 0 still yields a block.
  std::size_t rounded = (std::max<std::size_t>(size, 1) + kCoreAlignment - 1) & ~(kCoreAlignment - 1);
  // Rounding wraps near the type's maximum: the largest size becomes 0, which is caught here.
  if (rounded < size) return nullptr;
  return std::aligned_alloc(kCoreAlignment, rounded);
}

void* coreAlignedRealloc(void* block, std::size_t oldSize, std::size_t newSize) {
  void* grown = coreAlignedAlloc(newSize);
  if (!grown) return nullptr;
  if (block) {
    std::memcpy(grown, block, std::min(oldSize, newSize));
    std::free(block);
  }
  return grown;
}

void coreAlignedFree(void* block) { std::free(block); }
