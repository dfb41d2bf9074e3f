// The growable zero-terminated 8-bit text buffer behind MutableCString.
#pragma once

#include <atomic>
#include <cstddef>

#include "qel/text.h"

namespace QEL::Text {

class MutableCStringBuffer final : public IMutableCStringBuffer {
 public:
  // A buffer holding a copy of size bytes of text, terminated; null when
  // memory runs out.
  static MutableCStringBuffer* create(const char* text, size_t size);

  MutableCStringBuffer(const MutableCStringBuffer&) = delete;
  MutableCStringBuffer& operator=(const MutableCStringBuffer&) = delete;

  tresult queryInterface(const UID& iid, void** obj) override;
  uint32_t retain() override;
  uint32_t release() override;

  bool resize(int length) override;
  char* characters() override;
  IMutableCStringBuffer* clone() const override;

 private:
  MutableCStringBuffer(char* data, size_t capacity);
  ~MutableCStringBuffer();

  char* data_;      // never null, always holds a zero
  size_t capacity_;  // bytes in data_, the terminator's included
  std::atomic<uint32_t> count_{1};
};

}  // namespace QEL::Text
