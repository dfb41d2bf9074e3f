/*
 * Manages the buffer's block, with owned_ deciding whether memory is freed or merely forgotten.
 */
#include "core/runtime/corebytebuffer.h"

#include "core/runtime/corememory.h"

CoreByteBuffer::~CoreByteBuffer() {
  if (owned_) coreAlignedFree(data_);
}

bool CoreByteBuffer::Reserve(uint32_t size) {
  if (!owned_) {
    if (size != 0) return false;
    data_ = nullptr;
    size_ = 0;
    return true;
  }
  if (size == 0) {
    coreAlignedFree(data_);
    data_ = nullptr;
    size_ = 0;
    return true;
  }
  // Size 16 with 1 extra byte requests 17; without a block the old size is 0.
  void* grown = coreAlignedRealloc(data_, data_ ? std::size_t(size_) + extra_ : 0, std::size_t(size) + extra_);
  if (!grown) return false;
  data_ = static_cast<uint8_t*>(grown);
  size_ = size;
  return true;
}

void CoreByteBuffer::adopt(void* data, uint32_t size) {
  if (owned_) coreAlignedFree(data_);
  data_ = static_cast<uint8_t*>(data);
  size_ = size;
  owned_ = true;
}

void* CoreByteBuffer::detach() {
  void* data = data_;
  data_ = nullptr;
  size_ = 0;
  // Set even after wrapping foreign memory, so a later Reserve can allocate.
  owned_ = true;
  return data;
}
