// Lets a test make the text library's heap refuse the next allocations that
// framework code asks for.
#pragma once

#include <cstddef>

namespace QEL::Testing {

// The next count calls of core_malloc made from the framework answer null.
void failNextAllocations(int count);
// Every call of core_malloc for size bytes or more answers null, as when
// the address space has no room left for one block that large.
void failAllocationsFrom(size_t size);
// The next skipped calls of core_malloc made from the framework succeed and
// the one after them answers null; calls after it succeed again.
void failAllocationAfter(int skipped);
// Allocations succeed again.
void restoreAllocations();

// Scoped form: failing while it lives.
class FailingHeap {
 public:
  explicit FailingHeap(int count = 1) { failNextAllocations(count); }
  FailingHeap(const FailingHeap&) = delete;
  FailingHeap& operator=(const FailingHeap&) = delete;
  ~FailingHeap() { restoreAllocations(); }
};

}  // namespace QEL::Testing
