#include "foundation/storage/memorystream.h"

#include <algorithm>
#include <cstring>

#include "qel/text.h"

namespace QEL {

bool MemoryBlock::resize(uint32_t newSize) {
  if (newSize == 0) {
    free();
    // A borrowed block just lets go of the bytes.
    data = nullptr;
    size = 0;
    return true;
  }
  if (owned == 0) {
    return false;
  }
  // Computed in size_t: size + reserve may pass 32 bits.
  void* grown = core_realloc(data, size_t{newSize} + reserve);
  if (grown == nullptr) {
    return false;
  }
  data = grown;
  size = newSize;
  return true;
}

void MemoryBlock::free() {
  if (owned != 0 && data != nullptr) {
    core_free(data);
    data = nullptr;
    size = 0;
  }
}

MemoryStream::MemoryStream() : block{nullptr, 0, 0, 1}, blockSize(kDefaultBlockSize) {}

MemoryStream::MemoryStream(void* bytes, int32_t count) : blockSize(0) {
  if (bytes != nullptr && count > 0) {
    block.data = bytes;
    block.size = static_cast<uint32_t>(count);
    length = count;
  }
}

MemoryStream::~MemoryStream() { block.free(); }

int32_t MemoryStream::seek(int32_t offset, int mode) {
  // 64-bit, so that an offset near the limits clamps instead of wrapping.
  int64_t target = position;
  switch (mode) {
    case kSeekSet:
      target = offset;
      break;
    case kSeekCurrent:
      target = int64_t{position} + offset;
      break;
    case kSeekEnd:
      target = int64_t{length} + offset;
      break;
    default:
      break;
  }
  position = static_cast<int32_t>(std::clamp<int64_t>(target, 0, length));
  return position;
}

int32_t MemoryStream::read(void* destination, int32_t count) {
  const int32_t available = length - position;
  const int32_t taken = std::min(count, available);
  if (taken <= 0 || destination == nullptr) {
    return 0;
  }
  std::memcpy(destination, static_cast<const uint8_t*>(block.data) + position, static_cast<size_t>(taken));
  position += taken;
  return taken;
}

int32_t MemoryStream::write(const void* source, int32_t count) {
  if (count < 0 || (count > 0 && source == nullptr)) {
    return -1;
  }
  const uint64_t end = uint64_t(uint32_t(position)) + uint32_t(count);
  if (end > kMaxSize) {
    return -1;
  }
  if (end > block.size && !grow(end)) {
    return -1;
  }
  if (count > 0) {
    std::memcpy(static_cast<uint8_t*>(block.data) + position, source, static_cast<size_t>(count));
    position = static_cast<int32_t>(end);
  }
  length = std::max(length, position);
  return count;
}

bool MemoryStream::grow(uint64_t end) {
  if (blockSize == 0) {
    return false;
  }
  // Half the size again but at least one block, so that a stream written in
  // small pieces is copied a logarithmic number of times. 64-bit throughout:
  // near the limit the 32-bit sums would wrap to a smaller block.
  const uint64_t size = block.size;
  const uint64_t step = blockSize;
  const uint64_t wanted = std::max(size + std::max(size / 2, step), end);
  uint64_t newSize = ((wanted - 1) - ((wanted - 1) % step)) + step;
  // The caller made sure that end fits, so the clamped size still holds it.
  newSize = std::min<uint64_t>(newSize, kMaxSize);
  return block.resize(static_cast<uint32_t>(newSize));
}

bool MemoryStream::setLength(int32_t newLength) {
  if (newLength < 0 || static_cast<uint32_t>(newLength) > block.size) {
    return false;
  }
  length = newLength;
  position = std::min(position, length);
  return true;
}

bool MemoryStream::allocate(uint32_t size) {
  if (size > kMaxSize || !block.resize(size)) {
    return false;
  }
  position = 0;
  length = 0;
  return true;
}

int32_t MemoryStream::detach(MemoryBlock& out) {
  out = block;
  if (static_cast<uint32_t>(length) <= out.size) {
    out.size = static_cast<uint32_t>(length);
  }
  const int32_t handedOver = length;
  block.data = nullptr;
  block.size = 0;
  block.owned = 0;
  position = 0;
  length = 0;
  return handedOver;
}

}  // namespace QEL
