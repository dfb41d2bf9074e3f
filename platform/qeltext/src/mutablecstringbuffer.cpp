#include "mutablecstringbuffer.h"

#include <cstring>
#include <new>

namespace QEL::Text {

MutableCStringBuffer* MutableCStringBuffer::create(const char* text, size_t size) {
  auto* data = static_cast<char*>(core_malloc(size + 1));
  if (data == nullptr) {
    return nullptr;
  }
  if (size > 0) {
    std::memcpy(data, text, size);
  }
  data[size] = 0;
  auto* buffer = new (std::nothrow) MutableCStringBuffer(data, size + 1);
  if (buffer == nullptr) {
    core_free(data);
  }
  return buffer;
}

MutableCStringBuffer::MutableCStringBuffer(char* data, size_t capacity)
    : data_(data), capacity_(capacity) {}

MutableCStringBuffer::~MutableCStringBuffer() {
  core_free(data_);
}

// Grown room is zeroed so the text still ends where it ended before; the
// caller writes into it and relies on the first zero byte as the end.
bool MutableCStringBuffer::resize(int length) {
  if (length < 0) {
    return false;
  }
  size_t capacity = size_t(length) + 1;
  auto* data = static_cast<char*>(core_realloc(data_, capacity));
  if (data == nullptr) {
    return false;
  }
  if (capacity > capacity_) {
    std::memset(data + capacity_, 0, capacity - capacity_);
  }
  data[length] = 0;
  data_ = data;
  capacity_ = capacity;
  return true;
}

char* MutableCStringBuffer::characters() {
  return data_;
}

IMutableCStringBuffer* MutableCStringBuffer::clone() const {
  return create(data_, capacity_ - 1);
}

}  // namespace QEL::Text

QEL_EXPORT QEL::IMutableCStringBuffer* QELCreateMutableCString(const char* text) {
  size_t size = text == nullptr ? 0 : std::strlen(text);
  return QEL::Text::MutableCStringBuffer::create(text, size);
}
