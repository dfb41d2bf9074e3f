// The heap every framework object and buffer lives in.
//
// Small blocks freed by a thread are kept for that thread's next requests of
// the same size. Loads free one tree of thousands of small objects and make
// the next; handed back to the C library, those blocks are merged into free
// space (and the space often returned to the system) only to be split and
// faulted in again for the next tree. Builds under a sanitizer hand every
// block straight back, so the sanitizer sees each use after a free.
#include <malloc.h>

#include <cstddef>
#include <cstdlib>

#include "qel/text.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QEL_HEAP_KEEPS_NO_BLOCKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define QEL_HEAP_KEEPS_NO_BLOCKS 1
#endif
#endif

namespace {

#ifndef QEL_HEAP_KEEPS_NO_BLOCKS

// Blocks are kept by the size the C library made them (a multiple of 16),
// which serves every request it would round to the same size.
constexpr size_t kUnit = 16;
constexpr size_t kLargestKept = 256;
constexpr size_t kClasses = kLargestKept / kUnit + 1;
// What one thread keeps at most; beyond it blocks go back at once.
constexpr size_t kKeptBytes = size_t{4} << 20;

struct FreeBlock {
  FreeBlock* next;
};

// Trivially destructible, so that it is still readable while the thread's
// other destructors run; `closed` is set once its blocks were handed back.
struct KeptBlocks {
  FreeBlock* lists[kClasses];
  size_t bytes;
  bool registered;
  bool closed;
};

// The library is loaded with the program, so its thread data sits in the
// static block and is reached without a look-up.
__attribute__((tls_model("initial-exec"))) thread_local KeptBlocks kept{};

void handBackAll() {
  for (FreeBlock*& list : kept.lists) {
    while (list != nullptr) {
      FreeBlock* block = list;
      list = block->next;
      std::free(block);
    }
  }
  kept.bytes = 0;
}

// Hands a thread's blocks back when it ends.
struct ThreadEnd {
  ~ThreadEnd() {
    handBackAll();
    kept.closed = true;
  }
};

// The size class the C library's block for a request of size falls in
// (its block holds the request and an 8-byte header, in units of 16, at
// least 32 bytes).
size_t classOfRequest(size_t size) {
  const size_t chunk = (size + 8 + kUnit - 1) & ~(kUnit - 1);
  return (chunk < 32 ? 32 : chunk) / kUnit;
}

void* allocate(size_t size) {
  if (size <= kLargestKept - 8) {
    const size_t sizeClass = classOfRequest(size);
    if (FreeBlock* block = kept.lists[sizeClass]) {
      kept.lists[sizeClass] = block->next;
      kept.bytes -= sizeClass * kUnit;
      return block;
    }
  }
  return std::malloc(size);
}

void release(void* block) {
  if (block == nullptr) {
    return;
  }
  // The usable size of a C library block is its block size less the header.
  const size_t chunk = malloc_usable_size(block) + 8;
  if (chunk <= kLargestKept && !kept.closed && kept.bytes + chunk <= kKeptBytes) {
    if (!kept.registered) {
      static thread_local ThreadEnd end;
      (void)end;
      kept.registered = true;
    }
    auto* freed = static_cast<FreeBlock*>(block);
    const size_t sizeClass = chunk / kUnit;
    freed->next = kept.lists[sizeClass];
    kept.lists[sizeClass] = freed;
    kept.bytes += chunk;
    return;
  }
  std::free(block);
}

#else

void* allocate(size_t size) { return std::malloc(size); }
void release(void* block) { std::free(block); }

#endif

}  // namespace

// malloc(0) may answer null, which callers would read as "out of memory";
// a one-byte block keeps every successful request unique and non-null.
QEL_EXPORT void* core_malloc(size_t size) {
  return allocate(size == 0 ? 1 : size);
}

QEL_EXPORT void core_free(void* block) {
  release(block);
}

// realloc(block, 0) frees the block on some C libraries and answers null,
// which a caller would take for a failure and free the block a second time.
// A kept block is a C library block like any other, so realloc takes it.
QEL_EXPORT void* core_realloc(void* block, size_t size) {
  return std::realloc(block, size == 0 ? 1 : size);
}

// The C library's allocator keeps no inspectable consistency state.
QEL_EXPORT bool core_check_heap() {
  return true;
}
