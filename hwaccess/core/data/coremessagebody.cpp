/*
 * Converts between body records and attribute trees. Decoding chooses the format by the record's
 * code, inflates the data first when the code calls for it, and lets a document reader fill the
 * tree. Encoding runs the other way: the tree is written to a memory stream, deflated if asked,
 * and the resulting buffer moves into the body. The encoded record points into the buffer beside
 * it, so that object has to stay alive while the record is in use.
 */
#include "core/data/coremessagebody.h"

#include <cstring>

#include "core/data/coreattributes.h"
#include "core/data/coredocument.h"
#include "core/io/corecompressioncontext.h"
#include "core/io/corememorystream.h"
#include "core/runtime/corememory.h"

namespace {
constexpr uint32_t kInflateGrowth = 8192;
constexpr uint32_t kDeflateGrowth = 16384;
constexpr uint32_t kEncodeGrowth = 8192;

void parse(CoreMessageAttributes& target, CoreStream& stream, bool ubjson) {
  CoreDocumentReader(stream, ubjson ? kCoreUbjson : kCoreJson).read(target);
}
}  // namespace

CoreMessageAttributes& decodeMessageBody(CoreMessageAttributes& target, const CoreMessageBody& body) {
  target.sender = body.sender;
  target.receiver = body.receiver;
  target.clear();
  // A size that does not fit the data read as no data at all.
  int32_t size = body.data && body.dataSize > 0 ? body.dataSize : 0;
  switch (body.code) {
    case kCoreBodyJson:
    case kCoreBodyUbjson: {
      CoreMemoryStream view(body.data, size);
      parse(target, view, body.code == kCoreBodyUbjson);
      break;
    }
    case kCoreBodyCompressedJson:
    case kCoreBodyCompressedUbjson: {
      CoreMemoryStream inflated(kInflateGrowth);
      // A failed inflation skips the parse, so the tree stays as clear() left it.
      if (size > 0 && inflateToStream(inflated, body.data, size, 15))
        parse(target, inflated, body.code == kCoreBodyCompressedUbjson);
      break;
    }
    default:
      break;
  }
  return target;
}

bool compressMessageBody(CoreEncodedMessageBody& body, CoreMemoryStream& stream, bool compress) {
  // The record is emptied before anything can fail, so the early returns below leave it with null
  // data and size 0.
  body.data.Reserve(0);
  body.body.data = nullptr;
  body.body.dataSize = 0;

  CoreMemoryStream deflated(kDeflateGrowth);
  CoreMemoryStream* source = &stream;
  if (compress) {
    if (!deflateToStream(deflated, stream.data(), stream.size())) return false;
    source = &deflated;
  }
  CoreMemoryBlock block = source->detach();
  if (block.data && !block.owned) {
    // A view lends its bytes; the body needs its own.
    void* copy = coreAlignedAlloc(std::size_t(block.size));
    if (!copy) return false;
    std::memcpy(copy, block.data, std::size_t(block.size));
    block.data = static_cast<uint8_t*>(copy);
  }
  body.data.adopt(block.data, uint32_t(block.size));
  // The pointer is taken from the buffer after it has adopted the block, so record and owner name
  // the same bytes.
  body.body.data = body.data.data();
  body.body.dataSize = block.size;
  return true;
}

CoreEncodedMessageBody& encodeMessageBody(CoreEncodedMessageBody& body, const CoreMessageAttributes& source) {
  encodeMessageBodyAs(body, source, kCoreBodyJson);
  return body;
}

bool encodeMessageBodyAs(CoreEncodedMessageBody& body, const CoreMessageAttributes& source, uint32_t code) {
  body.body.code = code;
  body.body.size = CoreMessageBody::kRecordSize;
  body.body.sender = source.sender;
  body.body.receiver = source.receiver;
  bool ubjson = code == kCoreBodyUbjson || code == kCoreBodyCompressedUbjson;
  bool compress = code == kCoreBodyCompressedJson || code == kCoreBodyCompressedUbjson;
  CoreMemoryStream stream(kEncodeGrowth);
  bool written = CoreDocumentWriter(stream, ubjson ? kCoreUbjson : kCoreJson, ubjson ? 0u : uint32_t(CoreDocumentWriter::kCompact))
                     .write(source);
  if (!written) stream.clear();
  // The call stands left of && so that the body's old data is replaced even when writing failed.
  return compressMessageBody(body, stream, compress) && written;
}
