// The growable zero-terminated 8-bit text buffer behind MutableCString.
#pragma once

#include <cstddef>
#include <new>

#include "qel/refcountedobject.h"
#include "qel/text.h"

namespace QEL::Text {

class MutableCStringBuffer final : public RefCountedObject<IMutableCStringBuffer> {
 public:
  // A buffer holding a copy of size bytes of text, terminated; null when
  // memory runs out.
  static MutableCStringBuffer* create(const char* text, size_t size);

  // Buffers live in the framework heap, beside their text.
  static void* operator new(size_t size, const std::nothrow_t&) noexcept { return core_malloc(size); }
  static void operator delete(void* block) noexcept { core_free(block); }

  bool resize(int length) override;
  char* characters() override;
  IMutableCStringBuffer* clone() const override;

 private:
  MutableCStringBuffer(char* data, size_t capacity);
  ~MutableCStringBuffer() override;

  char* data_;      // never null, always holds a zero
  size_t capacity_;  // bytes in data_, the terminator's included
};

}  // namespace QEL::Text
