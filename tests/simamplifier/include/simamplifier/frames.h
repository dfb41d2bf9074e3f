// Bootloader frames in HID reports: byte 0 the report id slot (0x00), byte 1
// the tag (0x33 first of several chunks, 0x34 middle, 0x35 last or only),
// bytes 2-3 the chunk length big-endian, then the chunk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "simbus/simbus.h"

namespace SimAmp {

constexpr uint8_t kFirstChunk = 0x33;
constexpr uint8_t kMiddleChunk = 0x34;
constexpr uint8_t kLastChunk = 0x35;
constexpr size_t kFrameHeader = 4;

// The frames of one serialised message, in chunks of at most maxChunk bytes,
// each report zero-padded to padTo bytes (0: exactly 4 + n).
std::vector<SimBus::Report> frameMessage(const std::vector<uint8_t>& message, size_t maxChunk, size_t padTo = 0);

// Joins frames into messages.
class FrameAssembler {
 public:
  enum class Outcome { message, pending, ignored };
  // A whole message comes out of a last chunk (alone or after a first chunk
  // and middle ones). Ignored: too short, a length past the bytes, an
  // unknown tag, or a middle chunk with no message in progress (which drops
  // nothing else).
  Outcome push(const uint8_t* bytes, size_t size);
  const std::vector<uint8_t>& message() const { return message_; }

 private:
  std::vector<uint8_t> assembly_;
  bool assembling_ = false;
  std::vector<uint8_t> message_;
};

}  // namespace SimAmp
