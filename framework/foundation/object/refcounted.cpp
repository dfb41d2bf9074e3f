#include "foundation/object/refcounted.h"

#include "qel/text.h"

namespace QEL {

tresult RefCounted::queryInterface(const UID& interfaceId, void** obj) {
  if (interfaceId == kIUnknownUID) {
    retain();
    *obj = static_cast<IUnknown*>(this);
    return kResultOk;
  }
  *obj = nullptr;
  return kNoInterface;
}

uint32_t RefCounted::retain() { return refCount.fetch_add(1, std::memory_order_relaxed) + 1; }

uint32_t RefCounted::release() {
  const uint32_t before = refCount.fetch_sub(1, std::memory_order_acq_rel);
  if (before == 1) {
    // Leaves a recognisable pattern for anyone still holding a stale pointer.
    refCount.store(kDestroyedCount, std::memory_order_relaxed);
    delete this;
    return 0;
  }
  // The value of our own decrement: reading the count again could touch an
  // object that another thread has released meanwhile.
  return before - 1;
}

void* RefCounted::operator new(size_t size) noexcept { return core_malloc(size); }

void RefCounted::operator delete(void* block) noexcept { core_free(block); }

}  // namespace QEL
