// The heap every framework object and buffer lives in.
//
// It rests on mimalloc. A load frees one tree of thousands of small objects
// and makes the next; mimalloc serves each thread from pages of its own,
// one block size per page, and hands out the free blocks of a page before
// it takes the next. The objects of a tree then lie close together, page by
// page, where the C library's heap scatters them over its free lists and
// merges and splits its free space at each load: building and releasing a
// tree waits far less on memory. Blocks freed on another thread, and the
// pages of threads that ended, go back to mimalloc's own bookkeeping.
//
// Builds under a sanitizer take their blocks from the sanitizer's own heap,
// so that it sees every block made and freed. They take them as the array
// form of operator new does, which framework code never uses on its own
// blocks: the sanitizer then reports a framework block given to free() or to
// a plain delete, and a block from malloc() or a plain new given to
// core_free, none of which mimalloc would survive.
#include <cstddef>
#include <cstring>
#include <new>

#include "qel/text.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QEL_HEAP_UNDER_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define QEL_HEAP_UNDER_SANITIZER 1
#endif
#endif

#ifndef QEL_HEAP_UNDER_SANITIZER
#include <mimalloc.h>
#endif

namespace {

#ifndef QEL_HEAP_UNDER_SANITIZER
// Memory left empty goes back to the system after ten seconds without use
// (mimalloc's own defaults are 25 ms for pages and 500 ms for segments).
// Threads that load a document each come and go faster than that: giving
// their memory back and faulting it in again for the next ones made four
// such workers three to six times slower. MIMALLOC_DECOMMIT_DELAY and
// MIMALLOC_SEGMENT_DECOMMIT_DELAY in the environment still decide.
constexpr long kUnusedMemoryLifeMs = 10000;

// Runs before the library's other initialisers, which may already allocate.
__attribute__((constructor(101))) void configureHeap() {
  mi_option_set_default(mi_option_decommit_delay, kUnusedMemoryLifeMs);
  mi_option_set_default(mi_option_segment_decommit_delay, kUnusedMemoryLifeMs);
}

void* allocate(size_t size) { return mi_malloc(size); }
void release(void* block) { mi_free(block); }
void* reallocate(void* block, size_t size) { return mi_realloc(block, size); }
#else
}  // namespace
extern "C" size_t __sanitizer_get_allocated_size(const volatile void* block);
namespace {

void* allocate(size_t size) { return ::operator new[](size, std::nothrow); }
void release(void* block) { ::operator delete[](block); }
void* reallocate(void* block, size_t size) {
  void* grown = allocate(size);
  if (grown != nullptr && block != nullptr) {
    const size_t held = __sanitizer_get_allocated_size(block);
    std::memcpy(grown, block, held < size ? held : size);
    release(block);
  }
  return grown;
}
#endif

}  // namespace

// A zero-sized request may answer null, which callers would read as "out of
// memory"; a one-byte block keeps every successful request unique and non-null.
QEL_EXPORT void* core_malloc(size_t size) {
  return allocate(size == 0 ? 1 : size);
}

QEL_EXPORT void core_free(void* block) {
  release(block);
}

// A reallocation to zero frees the block on some heaps and answers null,
// which a caller would take for a failure and free the block a second time.
QEL_EXPORT void* core_realloc(void* block, size_t size) {
  return reallocate(block, size == 0 ? 1 : size);
}

// Neither heap keeps a consistency state that could be inspected.
QEL_EXPORT bool core_check_heap() {
  return true;
}
