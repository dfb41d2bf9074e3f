#pragma once

#include <cstddef>

// Every heap block of the plug-in is 16-byte aligned.
constexpr std::size_t kCoreAlignment = 16;

void* coreAlignedAlloc(std::size_t size);
// Grows or shrinks a block from coreAlignedAlloc, keeping min(old, new) bytes.
// On failure returns null and leaves the old block untouched.
void* coreAlignedRealloc(void* block, std::size_t oldSize, std::size_t newSize);
void coreAlignedFree(void* block);
