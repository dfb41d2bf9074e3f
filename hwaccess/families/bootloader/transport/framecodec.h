#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace bootloader {

// The frames that carry one serialised message, in sending order: chunks of
// at most the layout's maxChunk bytes, each exactly header + chunk long. An
// empty message still goes out as one frame of length 0.
std::vector<std::vector<uint8_t>> frameMessage(std::string_view message);

// Puts the messages a device sends back together from their frames.
class FrameAssembler {
public:
  enum class Outcome {
    Dropped,   // not a frame we can use; nothing changed but a dropped assembly
    Partial,   // a chunk was kept; the message is not complete yet
    Complete,  // message() holds a whole message
  };

  Outcome add(const uint8_t* frame, size_t length);
  // The last completed message, until the next add.
  const std::vector<uint8_t>& message() const { return message_; }
  bool assembling() const { return assembling_; }

private:
  Outcome append(const uint8_t* chunk, size_t length);

  std::vector<uint8_t> assembly_;
  std::vector<uint8_t> message_;
  bool assembling_ = false;
};

}  // namespace bootloader
