// The heap every framework object and buffer lives in.
//
// Small blocks freed by a thread are kept for that thread's next requests of
// the same size. Loads free one tree of thousands of small objects and make
// the next; handed back to the C library, those blocks are merged into free
// space (and the space often returned to the system) only to be split and
// faulted in again for the next tree. Builds under a sanitizer hand every
// block straight back, so the sanitizer sees each use after a free.
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <mutex>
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
// What one thread keeps at most; beyond it blocks go back at once. A 1 MB
// document loads into about 20 MB of small objects.
constexpr size_t kKeptBytes = size_t{32} << 20;
// What threads that ended leave for threads to come, at most: room for the
// trees of four workers loading such documents at once.
constexpr size_t kLeftBytes = size_t{128} << 20;

// The kept blocks of one size, as an array of addresses rather than a chain
// through the blocks: taking one then reads the array, not the block, which
// a tree freed long ago has left out of the cache.
struct KeptList {
  void** blocks;
  uint32_t count;
  uint32_t capacity;
};

// Trivially destructible, so that it is still readable while the thread's
// other destructors run; `closed` is set once its blocks were passed on.
struct KeptBlocks {
  KeptList lists[kClasses];
  size_t bytes;
  bool registered;
  bool closed;
};

// The library is loaded with the program, so its thread data sits in the
// static block and is reached without a look-up.
__attribute__((tls_model("initial-exec"))) thread_local KeptBlocks kept{};

void handBackAll() {
  for (KeptList& list : kept.lists) {
    for (uint32_t index = 0; index < list.count; ++index) {
      std::free(list.blocks[index]);
    }
    std::free(static_cast<void*>(list.blocks));
    list = KeptList{};
  }
  kept.bytes = 0;
}

// The blocks of a thread that ended, for the next thread that has none:
// threads that come and go (a worker per job) then reuse memory that is
// already mapped instead of faulting in fresh pages for every job.
struct LeftBlocks {
  KeptList lists[kClasses];
  size_t bytes;
  LeftBlocks* next;
};

std::mutex leftMutex;
LeftBlocks* left = nullptr;
size_t leftBytes = 0;
std::atomic<bool> anyLeft{false};

void leaveBlocks() {
  if (kept.bytes == 0) {
    handBackAll();
    return;
  }
  {
    const std::lock_guard<std::mutex> lock(leftMutex);
    if (leftBytes + kept.bytes <= kLeftBytes) {
      if (auto* set = static_cast<LeftBlocks*>(std::malloc(sizeof(LeftBlocks)))) {
        std::copy(std::begin(kept.lists), std::end(kept.lists), std::begin(set->lists));
        set->bytes = kept.bytes;
        set->next = left;
        left = set;
        leftBytes += kept.bytes;
        anyLeft.store(true, std::memory_order_relaxed);
        for (KeptList& list : kept.lists) {
          list = KeptList{};
        }
        kept.bytes = 0;
        return;
      }
    }
  }
  handBackAll();
}

// Passes a thread's blocks on when it ends.
struct ThreadEnd {
  ~ThreadEnd() {
    leaveBlocks();
    kept.closed = true;
  }
};

void registerThreadEnd() {
  if (!kept.registered) {
    static thread_local ThreadEnd end;
    (void)end;
    kept.registered = true;
  }
}

// Takes over the blocks a thread that ended left, when this thread keeps none.
bool takeLeftBlocks() {
  if (!anyLeft.load(std::memory_order_relaxed) || kept.bytes != 0 || kept.closed) {
    return false;
  }
  LeftBlocks* set = nullptr;
  {
    const std::lock_guard<std::mutex> lock(leftMutex);
    set = left;
    if (set == nullptr) {
      return false;
    }
    left = set->next;
    leftBytes -= set->bytes;
    anyLeft.store(left != nullptr, std::memory_order_relaxed);
  }
  // This thread's lists are empty, but may have arrays of their own.
  for (size_t index = 0; index < kClasses; ++index) {
    std::free(static_cast<void*>(kept.lists[index].blocks));
    kept.lists[index] = set->lists[index];
  }
  kept.bytes = set->bytes;
  std::free(set);
  registerThreadEnd();
  return true;
}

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
    KeptList& list = kept.lists[sizeClass];
    if (list.count > 0 || (takeLeftBlocks() && list.count > 0)) {
      kept.bytes -= sizeClass * kUnit;
      void* block = list.blocks[--list.count];
      // The block after it is fetched now, while the caller fills this
      // one: otherwise each new object would wait for its memory.
      if (list.count > 0) {
        __builtin_prefetch(list.blocks[list.count - 1], 1);
      }
      return block;
    }
  }
  return std::malloc(size);
}

// Room for more addresses in the list; false when none could be had.
bool makeRoom(KeptList& list, size_t chunk) {
  const size_t most = kKeptBytes / chunk;
  if (list.capacity >= most) {
    return false;
  }
  const size_t capacity = list.capacity == 0 ? 256 : std::min(size_t{list.capacity} * 2, most);
  auto** grown = static_cast<void**>(std::realloc(static_cast<void*>(list.blocks), capacity * sizeof(void*)));
  if (grown == nullptr) {
    return false;
  }
  list.blocks = grown;
  list.capacity = static_cast<uint32_t>(capacity);
  return true;
}

void release(void* block) {
  if (block == nullptr) {
    return;
  }
  // The usable size of a C library block is its block size less the header.
  const size_t chunk = malloc_usable_size(block) + 8;
  if (chunk <= kLargestKept && !kept.closed && kept.bytes + chunk <= kKeptBytes) {
    KeptList& list = kept.lists[chunk / kUnit];
    if (list.count < list.capacity || makeRoom(list, chunk)) {
      registerThreadEnd();
      list.blocks[list.count++] = block;
      kept.bytes += chunk;
      return;
    }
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
