// Reference-counted base of every framework object and small interface object.
#pragma once

#include <atomic>
#include <cstddef>

#include "qel/base.h"

namespace QEL {

class RefCounted : public IUnknown {
 public:
  // The count written into an object whose destructor is running.
  static constexpr uint32_t kDestroyedCount = 0xdeadbeef;

  RefCounted() = default;
  // A copy is a new object: the creator holds its one reference.
  RefCounted(const RefCounted&) : IUnknown() {}
  RefCounted& operator=(const RefCounted&) { return *this; }

  tresult queryInterface(const UID& interfaceId, void** obj) override;
  uint32_t retain() override;
  uint32_t release() override;

  uint32_t getRetainCount() const { return refCount.load(std::memory_order_relaxed); }

  // Framework objects live in the text library's heap. Allocation failure
  // yields null from the new-expression and nothing is constructed.
  static void* operator new(size_t size) noexcept;
  static void operator delete(void* block) noexcept;

 protected:
  // The deleting destructor; objects end through release.
  virtual ~RefCounted() = default;

 private:
  std::atomic<uint32_t> refCount{1};
};

}  // namespace QEL
