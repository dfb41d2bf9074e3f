// Building command frames and checking the frames that come back.
#pragma once

#include <cstdint>
#include <span>

#include "sdk/base/tlstatus.h"

namespace korsdk {

// The id after `last`: 1 to 255, 0 skipped.
uint8_t NextUniqueId(uint8_t last);

// Writes header and payload into `frame`, which holds payload.size() + 8
// bytes at least; answers the frame's length.
size_t BuildCommandFrame(std::span<uint8_t> frame, uint8_t uniqueId, std::span<const uint8_t> payload);

// Checks a received frame against the command with `uniqueId`. A frame that
// belongs to no command of ours (another protocol, not a response, an older
// id) answers TLSTATUS_RETRY_REQUIRED: it is dropped and the wait goes on.
// On success the payload is copied into `response` (unless it is empty) and
// its length stored in `payloadLength`; both are untouched on failure.
TLSTATUS ProcessResponse(std::span<const uint8_t> received, uint8_t uniqueId, std::span<uint8_t> response,
                         uint32_t& payloadLength);

}  // namespace korsdk
