#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "core/runtime/corememory.h"

// Root of the plug-in's own objects. There is no reference count: whoever
// holds an object destroys it, and releasing it destroys it.
class CoreUnknown {
public:
  virtual ~CoreUnknown() = default;
  // A code the object does not know answers null.
  virtual void* queryInterface(uint32_t code);

  void release() { delete this; }

  static void* operator new(std::size_t size);
  static void operator delete(void* block) noexcept;
  static void* operator new(std::size_t, void* place) noexcept { return place; }
  static void operator delete(void*, void*) noexcept {}
};

// Destroys the object a pointer holds, if any, and clears the pointer.
template <typename T>
void deleteObject(T*& object) {
  if (object) {
    delete object;
    object = nullptr;
  }
}
