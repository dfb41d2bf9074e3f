// Helpers for raw owning pointers to reference-counted interfaces.
#pragma once

#include <utility>

#include "qel/text.h"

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

// Releases p, which must be set.
template <class T>
void releaseInterface(T* p) {
  p->release();
}

template <class T>
void releasePointer(T* p) {
  releaseInterface(p);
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

inline void freeMemory(void* p) {
  if (p != nullptr) {
    core_free(p);
  }
}

// An owning smart pointer for interfaces: one reference while it holds one.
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
      releaseAndClear(ptr);
      ptr = std::exchange(other.ptr, nullptr);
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

  T* get() const { return ptr; }
  T* operator->() const { return ptr; }
  T& operator*() const { return *ptr; }
  explicit operator bool() const { return ptr != nullptr; }

 private:
  T* ptr = nullptr;
};

}  // namespace QEL
