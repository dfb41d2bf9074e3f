/*
 * Cuts a message into tagged, length-prefixed reports and joins such reports again, holding a
 * partial message between pushes.
 */
#include "simamplifier/frames.h"

#include <algorithm>

namespace SimAmp {

std::vector<SimBus::Report> frameMessage(const std::vector<uint8_t>& message, size_t maxChunk, size_t padTo) {
  std::vector<SimBus::Report> frames;
  // An empty message still takes one frame, of length 0. With maxChunk 60, 60 bytes give 59 / 60 +
  // 1 = 1 frame and 61 give 2. maxChunk must not be 0.
  const size_t count = message.empty() ? 1 : (message.size() - 1) / maxChunk + 1;
  for (size_t i = 0; i < count; ++i) {
    const size_t offset = i * maxChunk;
    const size_t n = std::min(maxChunk, message.size() - offset);
    SimBus::Report frame(std::max(kFrameHeader + n, padTo), 0);
    frame[1] = i + 1 == count ? kLastChunk : (i == 0 ? kFirstChunk : kMiddleChunk);
    frame[2] = static_cast<uint8_t>(n >> 8);
    frame[3] = static_cast<uint8_t>(n);
    std::copy_n(message.begin() + static_cast<std::ptrdiff_t>(offset), n, frame.begin() + kFrameHeader);
    frames.push_back(std::move(frame));
  }
  return frames;
}

FrameAssembler::Outcome FrameAssembler::push(const uint8_t* bytes, size_t size) {
  if (size < kFrameHeader)
    return Outcome::ignored;
  const size_t n = size_t(bytes[2]) << 8 | bytes[3];
  // The size check above keeps this subtraction from wrapping. Bytes after the chunk are taken as
  // padding.
  if (n > size - kFrameHeader)
    return Outcome::ignored;
  const uint8_t* chunk = bytes + kFrameHeader;
  switch (bytes[1]) {
    case kFirstChunk:
      // A new first chunk discards a message left half assembled.
      assembly_.assign(chunk, chunk + n);
      assembling_ = true;
      return Outcome::pending;
    case kMiddleChunk:
      if (!assembling_)
        return Outcome::ignored;
      assembly_.insert(assembly_.end(), chunk, chunk + n);
      return Outcome::pending;
    case kLastChunk:
      if (assembling_) {
        assembly_.insert(assembly_.end(), chunk, chunk + n);
        message_ = std::move(assembly_);
        // A moved-from vector has no specified content, so it is emptied explicitly.
        assembly_.clear();
        assembling_ = false;
      } else {
        message_.assign(chunk, chunk + n);
      }
      return Outcome::message;
    default:
      return Outcome::ignored;
  }
}

}  // namespace SimAmp
