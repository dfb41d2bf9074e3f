// The test program's own core_malloc: the framework's objects are linked into
// it, so their calls come here first; everything else goes on to the text
// library's heap.
#include "foundation/tests/failingheap.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "qel/text.h"

namespace QEL::Testing {
namespace {
std::atomic<int> pendingFailures{0};
std::atomic<size_t> largestAllowed{SIZE_MAX};
// Calls left to succeed before the one that fails; negative: none fails.
std::atomic<int> succeedingBeforeFailure{-1};
}  // namespace

void failNextAllocations(int count) { pendingFailures.store(count); }

void failAllocationsFrom(size_t size) { largestAllowed.store(size > 0 ? size - 1 : 0); }

void failAllocationAfter(int skipped) { succeedingBeforeFailure.store(skipped); }

void restoreAllocations() {
  succeedingBeforeFailure.store(-1);
  pendingFailures.store(0);
  largestAllowed.store(SIZE_MAX);
}

}  // namespace QEL::Testing

QEL_EXPORT void* core_malloc(size_t size) {
  using Allocate = void* (*)(size_t);
  static const auto heap = reinterpret_cast<Allocate>(dlsym(RTLD_NEXT, "core_malloc"));
  if (size > QEL::Testing::largestAllowed.load()) {
    return nullptr;
  }
  int pending = QEL::Testing::pendingFailures.load();
  while (pending > 0) {
    if (QEL::Testing::pendingFailures.compare_exchange_weak(pending, pending - 1)) {
      return nullptr;
    }
  }
  int before = QEL::Testing::succeedingBeforeFailure.load();
  while (before >= 0) {
    if (QEL::Testing::succeedingBeforeFailure.compare_exchange_weak(before, before - 1)) {
      if (before == 0) {
        return nullptr;
      }
      break;
    }
  }
  // A block from anywhere else would later reach the library's core_free,
  // which takes only blocks of its own heap.
  if (heap == nullptr) {
    std::fputs("failingheap: the text library's core_malloc was not found\n", stderr);
    std::abort();
  }
  return heap(size);
}
