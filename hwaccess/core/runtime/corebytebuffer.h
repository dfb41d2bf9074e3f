#pragma once

#include <cstdint>

// A byte buffer that either owns its data or wraps someone else's memory
// (then it can only be emptied). `extra` bytes are added behind every
// allocation, for example room for a terminator.
class CoreByteBuffer {
public:
  CoreByteBuffer() = default;
  explicit CoreByteBuffer(uint32_t extra) : extra_(extra) {}
  // Wraps memory that stays owned elsewhere.
  CoreByteBuffer(void* data, uint32_t size) : data_(static_cast<uint8_t*>(data)), size_(size), owned_(false) {}
  ~CoreByteBuffer();
  CoreByteBuffer(const CoreByteBuffer&) = delete;
  CoreByteBuffer& operator=(const CoreByteBuffer&) = delete;

  // Owned: reallocates to size + extra bytes (old data kept on failure);
  // size 0 frees. Not owned: size 0 forgets the pointer, anything else fails.
  bool Reserve(uint32_t size);

  // Takes over a block from coreAlignedAlloc; the buffer frees it.
  void adopt(void* data, uint32_t size);
  // Gives the data away: the caller frees it with coreAlignedFree (when the
  // buffer owned it). The buffer is empty afterwards.
  void* detach();

  uint8_t* data() const { return data_; }
  uint32_t size() const { return size_; }
  bool owned() const { return owned_; }

private:
  uint8_t* data_ = nullptr;
  uint32_t size_ = 0;
  uint32_t extra_ = 0;
  bool owned_ = true;
};
