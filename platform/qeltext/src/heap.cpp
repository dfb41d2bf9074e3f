// The heap every framework object and buffer lives in.
#include <cstdlib>

#include "qel/text.h"

// malloc(0) may answer null, which callers would read as "out of memory";
// a one-byte block keeps every successful request unique and non-null.
QEL_EXPORT void* core_malloc(size_t size) {
  return std::malloc(size == 0 ? 1 : size);
}

QEL_EXPORT void core_free(void* block) {
  std::free(block);
}

// realloc(block, 0) frees the block on some C libraries and answers null,
// which a caller would take for a failure and free the block a second time.
QEL_EXPORT void* core_realloc(void* block, size_t size) {
  return std::realloc(block, size == 0 ? 1 : size);
}

// The C library's allocator keeps no inspectable consistency state.
QEL_EXPORT bool core_check_heap() {
  return true;
}
