// The owning holder for reference-counted interfaces, shared by the platform
// layers and everything built on them, so no layer counts references by hand.
#pragma once

#include <cstddef>
#include <utility>

#include "qel/base.h"

namespace QEL {

// Releases p when set and clears it.
template <class T>
void releaseAndClear(T*& p) {
  if (p != nullptr) {
    T* old = p;
    p = nullptr;
    old->release();
  }
}

// Replaces a held pointer: the new one is retained before the old one is
// released, so assigning the pointer already held never destroys it.
template <class T>
void assignRetained(T*& holder, T* value) {
  if (value != nullptr) {
    value->retain();
  }
  T* old = std::exchange(holder, value);
  if (old != nullptr) {
    old->release();
  }
}

// An owning smart pointer for interfaces: one reference while it holds one.
// Made from a raw pointer it shares (takes a reference of its own); adopt
// takes over a reference the caller already owns (a create or query result).
template <class T>
class SharedPtr {
 public:
  SharedPtr() = default;
  // Shares: takes a reference of its own.
  SharedPtr(T* p) : ptr(p) {  // NOLINT(google-explicit-constructor)
    if (ptr != nullptr) {
      ptr->retain();
    }
  }
  SharedPtr(const SharedPtr& other) : SharedPtr(other.ptr) {}
  SharedPtr(SharedPtr&& other) noexcept : ptr(std::exchange(other.ptr, nullptr)) {}
  ~SharedPtr() { releaseAndClear(ptr); }

  SharedPtr& operator=(const SharedPtr& other) {
    assignRetained(ptr, other.ptr);
    return *this;
  }
  SharedPtr& operator=(SharedPtr&& other) noexcept {
    if (this != &other) {
      // The new one is in place before the old one goes: its release may
      // reach this holder again.
      T* old = std::exchange(ptr, std::exchange(other.ptr, nullptr));
      if (old != nullptr) {
        old->release();
      }
    }
    return *this;
  }

  // Takes over a reference that the caller owns.
  static SharedPtr adopt(T* p) {
    SharedPtr result;
    result.ptr = p;
    return result;
  }
  // Hands the reference to the caller.
  T* detach() { return std::exchange(ptr, nullptr); }
  // Lets go of the reference held.
  void reset() { releaseAndClear(ptr); }

  T* get() const { return ptr; }
  T* operator->() const { return ptr; }
  T& operator*() const { return *ptr; }
  explicit operator bool() const { return ptr != nullptr; }
  friend bool operator==(const SharedPtr& held, std::nullptr_t) { return held.ptr == nullptr; }

 private:
  T* ptr = nullptr;
};

// The object as interface I, held; empty when it has none (or is null).
template <class I>
SharedPtr<I> queryShared(IUnknown* unknown) {
  I* found = nullptr;
  if (queryInterfaceOf(unknown, &found) != kResultOk) {
    return SharedPtr<I>();
  }
  return SharedPtr<I>::adopt(found);
}

}  // namespace QEL
