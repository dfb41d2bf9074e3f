// MessageBody: the record that carries a message to and from the network library.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/storage/memorybuffer.h"

namespace QEL {

// 32 bytes, little-endian. The format code holds two ASCII letters in its
// low 16 bits, the first one in bits 8 to 15; a code with any upper bit set
// is none of ours.
struct MessageBody {
  static constexpr uint32_t kRecordSize = 32;

  static constexpr uint32_t kJson = 0x4A4D;            // 'JM': JSON text
  static constexpr uint32_t kUBJson = 0x5542;          // 'UB': UBJSON
  static constexpr uint32_t kCompressedJson = 0x5A4D;  // 'ZM': JSON in the zlib format
  static constexpr uint32_t kCompressedUBJson = 0x5A42;  // 'ZB': UBJSON in the zlib format

  uint32_t formatCode = 0;
  uint32_t recordSize = kRecordSize;
  int32_t sender = 0;    // header value 1
  int32_t receiver = 0;  // header value 2
  void* data = nullptr;
  int32_t dataSize = 0;
  uint8_t reserved[4] = {};
};

static_assert(sizeof(MessageBody) == MessageBody::kRecordSize);
static_assert(offsetof(MessageBody, formatCode) == 0);
static_assert(offsetof(MessageBody, recordSize) == 4);
static_assert(offsetof(MessageBody, sender) == 8);
static_assert(offsetof(MessageBody, receiver) == 12);
static_assert(offsetof(MessageBody, data) == 16);
static_assert(offsetof(MessageBody, dataSize) == 24);
static_assert(offsetof(MessageBody, reserved) == 28);

// A body being sent: the record's data points into the buffer, which owns
// the bytes and frees them with the buffer.
struct MessageBodyBuffer {
  MessageBody body;
  MemoryBuffer buffer;
};

}  // namespace QEL
