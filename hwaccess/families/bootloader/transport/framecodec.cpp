/*
 * Splits a serialised message into tagged, length-prefixed frames for sending, and rebuilds
 * received messages from such frames. Both directions take offsets and sizes from the same layout,
 * so they must change together. The assembler keeps state between calls: frames must be added in
 * arrival order, and a finished message is read before the next add clears it.
 */
#include "families/bootloader/transport/framecodec.h"

#include <algorithm>

#include "families/bootloader/bootloaderwire.h"

namespace bootloader {

namespace {
constexpr wire::FrameLayout kLayout = wire::kFrameLayout;

uint32_t readBigEndian(const uint8_t* bytes, uint32_t width) {
  uint32_t value = 0;
  // With width 2, bytes 01 2C give 1, then 256 + 44 = 300.
  for (uint32_t i = 0; i < width; ++i) value = (value << 8) | bytes[i];
  return value;
}

void writeBigEndian(uint8_t* bytes, uint32_t width, uint32_t value) {
  for (uint32_t i = width; i > 0; --i) {
    bytes[i - 1] = uint8_t(value);
    value >>= 8;
  }
}
}  // namespace

std::vector<std::vector<uint8_t>> frameMessage(std::string_view message) {
  const size_t size = message.size();
  // Rounds up without adding an empty frame: maxChunk bytes need one frame, maxChunk + 1 need two.
  // Size 0 is handled apart because size - 1 would wrap.
  const size_t count = size == 0 ? 1 : (size - 1) / kLayout.maxChunk + 1;
  std::vector<std::vector<uint8_t>> frames;
  frames.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    const size_t offset = i * kLayout.maxChunk;
    const size_t chunk = std::min<size_t>(kLayout.maxChunk, size - offset);
    std::vector<uint8_t> frame(kLayout.headerSize + chunk, 0);
    const bool last = i + 1 == count;
    // Last is tested first, so a message that fits one frame carries the last tag, which add
    // accepts without a preceding first frame.
    frame[kLayout.tagOffset] = last ? wire::kTagLast : (i == 0 ? wire::kTagFirst : wire::kTagMiddle);
    writeBigEndian(frame.data() + kLayout.lengthOffset, kLayout.lengthWidth, uint32_t(chunk));
    std::copy_n(message.data() + offset, chunk, frame.data() + kLayout.headerSize);
    frames.push_back(std::move(frame));
  }
  return frames;
}

FrameAssembler::Outcome FrameAssembler::add(const uint8_t* frame, size_t length) {
  message_.clear();
  // Must come before the subtraction below, which would wrap for a shorter frame.
  if (length < kLayout.headerSize) return Outcome::Dropped;
  const uint32_t chunk = readBigEndian(frame + kLayout.lengthOffset, kLayout.lengthWidth);
  // The rest of a report past the announced chunk is padding.
  if (chunk > length - kLayout.headerSize) return Outcome::Dropped;
  const uint8_t* bytes = frame + kLayout.headerSize;
  switch (frame[kLayout.tagOffset]) {
    case wire::kTagFirst:
      // A new first frame discards any unfinished message.
      assembly_.clear();
      assembling_ = true;
      return append(bytes, chunk);
    case wire::kTagMiddle:
      // A middle chunk with no first one before it belongs to no message we
      // know the start of.
      if (!assembling_) return Outcome::Dropped;
      return append(bytes, chunk);
    case wire::kTagLast:
      if (!assembling_) {
        message_.assign(bytes, bytes + chunk);
        return Outcome::Complete;
      }
      if (append(bytes, chunk) == Outcome::Dropped) return Outcome::Dropped;
      assembling_ = false;
      message_.swap(assembly_);
      assembly_.clear();
      return Outcome::Complete;
    default:
      return Outcome::Dropped;
  }
}

FrameAssembler::Outcome FrameAssembler::append(const uint8_t* chunk, size_t length) {
  // An oversized message is abandoned whole; middle chunks that follow are dropped until another
  // first frame.
  if (assembly_.size() + length > wire::kMaxAssembledMessage) {
    assembly_.clear();
    assembling_ = false;
    return Outcome::Dropped;
  }
  if (assembly_.capacity() == 0) assembly_.reserve(wire::kMaxAssembledMessage);
  assembly_.insert(assembly_.end(), chunk, chunk + length);
  return Outcome::Partial;
}

}  // namespace bootloader
