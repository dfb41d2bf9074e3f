#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string_view>

// Accumulates a text of any length: short texts stay inside the object,
// longer ones move to the heap.
class CoreTextBuffer {
public:
  static constexpr std::size_t kInline = 256;

  CoreTextBuffer() = default;
  ~CoreTextBuffer() {
    if (data_ != inline_) std::free(data_);
  }
  CoreTextBuffer(const CoreTextBuffer&) = delete;
  CoreTextBuffer& operator=(const CoreTextBuffer&) = delete;

  void clear() { size_ = 0; }
  // False when the heap refused to grow; the text is then unchanged.
  bool append(char c) {
    if (size_ == capacity_ && !grow(size_ + 1)) return false;
    data_[size_++] = c;
    return true;
  }
  bool append(const char* bytes, std::size_t count) {
    if (count == 0) return true;
    if (count > capacity_ - size_ && !grow(size_ + count)) return false;
    std::memcpy(data_ + size_, bytes, count);
    size_ += count;
    return true;
  }
  std::string_view view() const { return std::string_view(data_, size_); }
  std::size_t size() const { return size_; }

private:
  bool grow(std::size_t needed) {
    std::size_t capacity = capacity_;
    while (capacity < needed) {
      if (capacity > (std::size_t(-1) >> 2)) return false;
      capacity *= 2;
    }
    char* grown = static_cast<char*>(std::malloc(capacity));
    if (!grown) return false;
    std::memcpy(grown, data_, size_);
    if (data_ != inline_) std::free(data_);
    data_ = grown;
    capacity_ = capacity;
    return true;
  }

  char inline_[kInline];
  char* data_ = inline_;
  std::size_t size_ = 0;
  std::size_t capacity_ = kInline;
};
