/*
 * Reads and seeks over a fixed range of bytes by moving one int position.
 */
#include "readonlybytestream.h"

#include <climits>
#include <cstring>

namespace QEL {

ReadOnlyByteStream* ReadOnlyByteStream::create(const uint8_t* bytes, size_t size, std::shared_ptr<const void> keeper) {
  // Length and position are ints, so a larger size would not survive the cast below.
  if (size > size_t(INT_MAX)) {
    return nullptr;
  }
  static const uint8_t kNothing = 0;
  return new ReadOnlyByteStream(bytes != nullptr ? bytes : &kNothing, int(size), std::move(keeper));
}

int ReadOnlyByteStream::read(void* destination, int count) {
  if (destination == nullptr || count <= 0 || position_ >= size_) {
    return 0;
  }
  // With size 10 and position 8, a request for 5 copies 2 bytes and the next read returns 0.
  const int taken = count < size_ - position_ ? count : size_ - position_;
  std::memcpy(destination, bytes_ + position_, size_t(taken));
  position_ += taken;
  return taken;
}

int ReadOnlyByteStream::seek(int offset, int mode) {
  const int target = seekPosition(position_, size_, offset, mode);
  if (target >= 0) {
    position_ = target;
  }
  return target;
}

int seekPosition(int position, int length, int offset, int mode) {
  long long base = 0;
  switch (mode) {
    case IByteStream::kSeekSet:
      base = 0;
      break;
    case IByteStream::kSeekCurrent:
      base = position;
      break;
    case IByteStream::kSeekEnd:
      base = length;
      break;
    default:
      return -1;
  }
  // Summed in long long, since two ints near INT_MAX would overflow. A target past the length is
  // accepted; read returns 0 there.
  const long long target = base + offset;
  return target < 0 || target > INT_MAX ? -1 : int(target);
}

}  // namespace QEL
