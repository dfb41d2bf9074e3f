#pragma once

#include <cstdint>

// The wire table of the amplifiers' bootloader protocol: how its messages are
// framed in HID reports and how long the host waits for them. The host reads
// these numbers from here alone; the simulated amplifier of the tests keeps a
// copy of its own, so that a slip here is caught rather than shared.
namespace bootloader::wire {

// One frame, the payload of one HID report:
//   [0]    report id 0 (never looked at on input)
//   [1]    tag, below
//   [2..3] chunk length n, big-endian
//   [4..]  n bytes of the serialised message
constexpr uint8_t kTagFirst = 0x33;   // first chunk of a message in several
constexpr uint8_t kTagMiddle = 0x34;  // a chunk between the first and the last
constexpr uint8_t kTagLast = 0x35;    // last or only chunk

struct FrameLayout {
  uint32_t tagOffset;
  uint32_t tagWidth;
  uint32_t lengthOffset;
  uint32_t lengthWidth;
  uint32_t headerSize;
  uint32_t maxChunk;
};
constexpr FrameLayout kFrameLayout{1, 1, 2, 2, 4, 360};

// The HID reports that carry the frames.
constexpr uint32_t kInputReportSize = 64;
constexpr uint32_t kOutputReportSize = 65;

// A message assembled from chunks is never longer than this; a longer one is
// dropped rather than grown without end on a device's word.
constexpr uint32_t kMaxAssembledMessage = 8192;

// Requests and their replies.
constexpr int32_t kDeviceDetectTimeoutMs = 500;
constexpr int32_t kUpdateReplyTimeoutMs = 60000;  // UpdateStart, UpdateEnd
constexpr int32_t kRequestRetries = 2;
constexpr uint32_t kUpdatePacketSize = 32;  // payload of one UpdateData
// The HID adapter's wait for the reply report of a synchronous write.
constexpr int32_t kSynchronousReplyWaitMs = 1000;

}  // namespace bootloader::wire
