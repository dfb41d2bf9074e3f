/*
 * Frames commands for the bulk channel and matches incoming frames to them. The id put into a
 * command must be handed to ProcessResponse again, which uses it to tell the awaited answer from a
 * late one. No state is kept here; the caller holds the last id and both buffers.
 */
#include "sdk/bulk/bulkcommandframe.h"

#include <algorithm>

#include "sdk/base/littleendian.h"
#include "sdk/base/trace.h"
#include "sdk/bulk/bulkcommandwire.h"

namespace korsdk {

namespace {
constexpr const char* kProcessName = "korsdk::BulkSubdeviceCmd::ProcessResponse";
}

uint8_t NextUniqueId(uint8_t last) {
  // The cast wraps 255 to 0, which the next line turns into 1.
  const uint8_t next = static_cast<uint8_t>(last + 1);
  return next == 0 ? 1 : next;
}

size_t BuildCommandFrame(std::span<uint8_t> frame, uint8_t uniqueId, std::span<const uint8_t> payload) {
  // The length field has 16 bits, so the payload may have at most 65527 bytes; the returned length
  // is not narrowed.
  const size_t length = payload.size() + bulkwire::kHeaderSize;
  // Clears the whole header first, so the status byte and the two bytes after it, which are not
  // set below, go out as 0.
  std::fill_n(frame.begin(), bulkwire::kHeaderSize, uint8_t{0});
  writeLe16(frame, bulkwire::kTotalLength, static_cast<uint16_t>(length));
  frame[bulkwire::kProtocolId] = bulkwire::kProtocol;
  frame[bulkwire::kMessageCode] = bulkwire::kCodeCommand;
  frame[bulkwire::kUniqueId] = uniqueId;
  std::copy(payload.begin(), payload.end(), frame.begin() + bulkwire::kHeaderSize);
  return length;
}

TLSTATUS ProcessResponse(std::span<const uint8_t> received, uint8_t uniqueId, std::span<uint8_t> response,
                         uint32_t& payloadLength) {
  // Must precede every field read, as the header readers do not check bounds.
  if (received.size() < bulkwire::kHeaderSize) {
    trace(globalTrace(), kTraceError, kProcessName, "invalid totalLength={}", received.size());
    return TLSTATUS_INVALID_LENGTH;
  }
  const uint16_t totalLength = readLe16(received, bulkwire::kTotalLength);
  // The field counts the header too: a frame with 4 payload bytes must say 12 and be 12 bytes
  // long.
  if (totalLength != received.size()) {
    trace(globalTrace(), kTraceError, kProcessName, "messageLength={} != totalLength={}", received.size(),
          totalLength);
    return TLSTATUS_INVALID_LENGTH;
  }
  if (received[bulkwire::kProtocolId] != bulkwire::kProtocol) {
    trace(globalTrace(), kTraceInfo, kProcessName, "unexpected protocolId={}, ignoring response",
          received[bulkwire::kProtocolId]);
    return TLSTATUS_RETRY_REQUIRED;
  }
  if (received[bulkwire::kMessageCode] != bulkwire::kCodeResponse) {
    trace(globalTrace(), kTraceInfo, kProcessName, "unexpected messageCode={}, ignoring response",
          received[bulkwire::kMessageCode]);
    return TLSTATUS_RETRY_REQUIRED;
  }
  // Tested before the status, so that a late failure of an older command is dropped instead of
  // failing the current one.
  if (received[bulkwire::kUniqueId] != uniqueId) {
    trace(globalTrace(), kTraceInfo, kProcessName, "unexpected uniqueId={}, ignoring response",
          received[bulkwire::kUniqueId]);
    return TLSTATUS_RETRY_REQUIRED;
  }
  if (received[bulkwire::kMessageStatus] != 0) {
    trace(globalTrace(), kTraceError, kProcessName, "unexpected messageStatus={}", received[bulkwire::kMessageStatus]);
    return TLSTATUS_UNEXPECTED_DEVICE_RESPONSE;
  }
  // With no buffer the caller wants only the outcome: any payload is discarded and its length
  // reported as 0.
  if (response.empty()) {
    payloadLength = 0;
    return TLSTATUS_SUCCESS;
  }
  const std::span<const uint8_t> payload = received.subspan(bulkwire::kHeaderSize);
  // Compared before anything is copied, so a payload that does not fit is never delivered in part.
  // A bare header passes with length 0.
  if (payload.size() > response.size()) {
    trace(globalTrace(), kTraceError, kProcessName, "responseBufferLength={} < payloadLength={}", response.size(),
          payload.size());
    return TLSTATUS_BUFFER_TOO_SMALL;
  }
  std::copy(payload.begin(), payload.end(), response.begin());
  payloadLength = static_cast<uint32_t>(payload.size());
  return TLSTATUS_SUCCESS;
}

}  // namespace korsdk
