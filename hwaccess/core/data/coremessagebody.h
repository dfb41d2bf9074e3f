#pragma once

#include <cstddef>
#include <cstdint>

#include "core/runtime/corebytebuffer.h"

class CoreMemoryStream;
class CoreMessageAttributes;

// The body record exchanged with the network library (32 bytes,
// little-endian). Every record a device server exchanges starts with the
// same 16-byte header {code, record size, sender, receiver}.
struct CoreMessageBody {
  static constexpr uint32_t kRecordSize = 32;

  uint32_t code = 0;  // two letters in the low 16 bits, upper 16 bits 0
  uint32_t size = kRecordSize;
  int32_t sender = 0;
  int32_t receiver = 0;
  const void* data = nullptr;
  int32_t dataSize = 0;
  uint32_t padding = 0;
};
static_assert(sizeof(CoreMessageBody) == 32);
static_assert(offsetof(CoreMessageBody, code) == 0);
static_assert(offsetof(CoreMessageBody, size) == 4);
static_assert(offsetof(CoreMessageBody, sender) == 8);
static_assert(offsetof(CoreMessageBody, receiver) == 12);
static_assert(offsetof(CoreMessageBody, data) == 16);
static_assert(offsetof(CoreMessageBody, dataSize) == 24);
static_assert(offsetof(CoreMessageBody, padding) == 28);

constexpr uint32_t coreBodyCode(const char (&code)[3]) {
  return (uint32_t(uint8_t(code[0])) << 8) | uint32_t(uint8_t(code[1]));
}
constexpr uint32_t kCoreBodyJson = coreBodyCode("JM");            // JSON text
constexpr uint32_t kCoreBodyUbjson = coreBodyCode("UB");          // UBJSON
constexpr uint32_t kCoreBodyCompressedJson = coreBodyCode("ZM");  // JSON in a zlib stream
constexpr uint32_t kCoreBodyCompressedUbjson = coreBodyCode("ZB");
static_assert(kCoreBodyJson == 0x4A4D && kCoreBodyUbjson == 0x5542);
static_assert(kCoreBodyCompressedJson == 0x5A4D && kCoreBodyCompressedUbjson == 0x5A42);

// An outgoing body: the record and the buffer that owns its data. The data
// is freed with the object, after the body has been handed on.
struct CoreEncodedMessageBody {
  CoreMessageBody body;
  CoreByteBuffer data;
};

// Fills the target from a body: header values first, then the tree. A
// damaged, truncated or over-large body, or an unknown code, leaves the tree
// empty; nothing goes back to the sender.
CoreMessageAttributes& decodeMessageBody(CoreMessageAttributes& target, const CoreMessageBody& body);

// Writes the source as compact JSON with code 'JM'.
CoreEncodedMessageBody& encodeMessageBody(CoreEncodedMessageBody& body, const CoreMessageAttributes& source);

// Writes the source in the document format of a code ('UB' and 'ZB'
// UBJSON, JSON otherwise), compressed for 'ZM' and 'ZB'. False when the
// document or its compression failed (the body then holds no data).
bool encodeMessageBodyAs(CoreEncodedMessageBody& body, const CoreMessageAttributes& source, uint32_t code);

// Makes the stream's contents the body's data, taking the stream's buffer
// over, deflated first (zlib stream, level 1) when `compress` is set. The
// format code is left alone. False when compression failed.
bool compressMessageBody(CoreEncodedMessageBody& body, CoreMemoryStream& stream, bool compress);
