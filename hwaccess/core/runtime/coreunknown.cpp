/*
 * Answers null to every interface code and allocates objects through the aligned allocator,
 * throwing std::bad_alloc when none is left.
 */
#include "core/runtime/coreunknown.h"

void* CoreUnknown::queryInterface(uint32_t) { return nullptr; }

void* CoreUnknown::operator new(std::size_t size) {
  void* block = coreAlignedAlloc(size);
  if (!block) throw std::bad_alloc();
  return block;
}

void CoreUnknown::operator delete(void* block) noexcept { coreAlignedFree(block); }
