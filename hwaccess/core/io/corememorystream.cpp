/*
 * Keeps a byte buffer with a read and write position, either growable on the C heap or as a view
 * of borrowed bytes. Writes ask growFor() for room, then copy and move the position, raising the
 * size only when they pass the old end. The code relies on 0 <= position <= size <= capacity,
 * which seek() keeps by clamping. owned_ decides whether the buffer may be written, grown or
 * freed; clear() and detach() turn a view into an empty growable stream.
 */
#include "core/io/corememorystream.h"

#include <algorithm>
#include <cstdlib>
#include <cstddef>
#include <cstring>

// Buffers are handed over to code that expects the plug-in's 16-byte
// alignment; the C heap gives that on this platform.
static_assert(alignof(std::max_align_t) >= 16);

CoreMemoryStream::CoreMemoryStream(uint32_t growthStep) : growthStep_(growthStep) {}

CoreMemoryStream::CoreMemoryStream(const void* bytes, int32_t count) : growthStep_(0), owned_(false) {
  if (bytes != nullptr && count > 0) {
    // The view never writes through this pointer.
    data_ = static_cast<uint8_t*>(const_cast<void*>(bytes));
    capacity_ = count;
    size_ = count;
  }
}

CoreMemoryStream::~CoreMemoryStream() {
  if (owned_) {
    std::free(data_);
  }
}

int64_t CoreMemoryStream::seek(int64_t offset, int origin) {
  int64_t base = 0;
  switch (origin) {
    case kFromStart:
      base = 0;
      break;
    case kFromCurrent:
      base = position_;
      break;
    case kFromEnd:
      base = size_;
      break;
    default:
      return -1;
  }
  // Saturate rather than overflow for offsets near the 64-bit limits.
  int64_t target = 0;
  if (__builtin_add_overflow(base, offset, &target)) {
    target = offset < 0 ? 0 : size_;
  }
  // With size 100 and position 40, moving by -50 lands on 0 and by 80 on 100, so a later write can
  // never leave a gap of unset bytes.
  if (target < 0) {
    target = 0;
  } else if (target > size_) {
    target = size_;
  }
  position_ = static_cast<int32_t>(target);
  return position_;
}

int32_t CoreMemoryStream::read(void* buffer, int32_t count) {
  if (count < 0) {
    return -1;
  }
  // Not negative, since the position never passes the size; at the end the read returns 0, not an
  // error.
  int32_t available = size_ - position_;
  if (count < available) {
    available = count;
  }
  if (available > 0) {
    std::memcpy(buffer, data_ + position_, static_cast<size_t>(available));
    position_ += available;
  }
  return available;
}

bool CoreMemoryStream::growFor(int64_t end) {
  if (end <= capacity_) {
    return true;
  }
  // Testing the step for 0 also protects the division in the rounding below.
  if (!owned_ || growthStep_ == 0 || end > kMaxSize) {
    return false;
  }
  // Grow by at least half again so that a long run of small writes copies
  // each byte only a few times.
  int64_t wanted = static_cast<int64_t>(capacity_) + std::max<int64_t>(growthStep_, capacity_ / 2);
  if (wanted < end) {
    wanted = end;
  }
  // Rounds up to a whole step: from capacity 73,728 with step 8192, half again makes 110,592,
  // which becomes 114,688.
  wanted = (wanted + growthStep_ - 1) / growthStep_ * growthStep_;
  // Still enough room, because end was checked against the same maximum.
  if (wanted > kMaxSize) {
    wanted = kMaxSize;
  }
  // The result goes into its own variable, so on failure data_ still holds the old, valid buffer.
  void* grown = std::realloc(data_, static_cast<size_t>(wanted));
  if (grown == nullptr) {
    return false;
  }
  data_ = static_cast<uint8_t*>(grown);
  capacity_ = static_cast<int32_t>(wanted);
  return true;
}

int32_t CoreMemoryStream::write(const void* data, int32_t count) {
  if (count < 0 || (!owned_ && count > 0)) {
    return -1;
  }
  if (count == 0) {
    return 0;
  }
  // Added in 64 bits, as a position near 2 GiB plus the count would overflow 32.
  const int64_t end = static_cast<int64_t>(position_) + count;
  if (!growFor(end)) {
    return -1;
  }
  std::memcpy(data_ + position_, data, static_cast<size_t>(count));
  position_ = static_cast<int32_t>(end);
  if (position_ > size_) {
    size_ = position_;
  }
  return count;
}

bool CoreMemoryStream::reserve(int32_t capacity) {
  if (capacity <= capacity_) {
    return true;
  }
  if (!owned_) {
    return false;
  }
  // Allocates exactly the requested capacity, without rounding to the growth step, so a stream
  // with step 0 can be given room here.
  void* grown = std::realloc(data_, static_cast<size_t>(capacity));
  if (grown == nullptr) {
    return false;
  }
  data_ = static_cast<uint8_t*>(grown);
  capacity_ = capacity;
  return true;
}

void CoreMemoryStream::clear() {
  // Borrowed bytes are let go, not freed, and the stream gets the default step in place of the
  // view's 0.
  if (!owned_) {
    data_ = nullptr;
    capacity_ = 0;
    owned_ = true;
    growthStep_ = kGrowthStep;
  }
  size_ = 0;
  position_ = 0;
}

CoreMemoryBlock CoreMemoryStream::detach() {
  // A stream that never allocated hands over a null block marked as not owned.
  CoreMemoryBlock block{data_, size_, owned_ && data_ != nullptr};
  data_ = nullptr;
  capacity_ = 0;
  size_ = 0;
  position_ = 0;
  if (!owned_) {
    owned_ = true;
    growthStep_ = kGrowthStep;
  }
  return block;
}

void CoreMemoryStream::freeBlock(void* data) { std::free(data); }
