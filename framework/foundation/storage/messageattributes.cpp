/*
 * Converts between a message's attribute tree and the body record of the network library. Loading
 * picks the parser by format code and first inflates compressed bodies through a decompressor that
 * is kept per thread and reused. Saving writes indented, typed JSON into a memory stream, whose
 * block then passes to the record's buffer without a copy. The two arguments travel as sender and
 * receiver in the header, outside the tree. The ID lives in the tree as an attribute with a cached
 * copy of its text, so loading has to reset both.
 */
#include "foundation/storage/messageattributes.h"

#include <cmath>
#include <cstdint>

#include "foundation/storage/jsonarchive.h"
#include "foundation/storage/memorystreamobject.h"
#include "qel/transform.h"

namespace QEL {

QEL_DEFINE_CLASS(MessageAttributes, Attributes, nullptr);

namespace {

const MutableCString kIdAttribute("id");

// Keeps the decompressor of a thread and lets it go when the thread ends.
struct ThreadDecompressor {
  MessageAttributes::Decompressor record;

  ~ThreadDecompressor() { release(); }

  // May run twice for one thread, from releaseThreadData and again at thread end. Nulling both
  // pointers makes the second run harmless and lets makeDecompressor build a new pair.
  void release() {
    if (record.stream != nullptr) {
      record.stream->release();
      record.stream = nullptr;
    }
    if (record.transformer != nullptr) {
      record.transformer->release();
      record.transformer = nullptr;
    }
  }
};

// The platform's thread-local slots have no destructor, so the record lives
// in C++ thread storage, which ends with its thread.
ThreadDecompressor& threadDecompressor() {
  thread_local ThreadDecompressor decompressor;
  return decompressor;
}

// Builds only what the record lacks, so a transformer left from an attempt whose stream could not
// be made is used again.
bool makeDecompressor(MessageAttributes::Decompressor& record) {
  if (record.stream != nullptr) {
    return true;
  }
  if (record.transformer == nullptr) {
    record.transformer = QELCreateDataTransformer(kInflateTransformerUID, 0);
    if (record.transformer == nullptr) {
      return false;
    }
  }
  IUnknown* created = QELCreateTransformStream(0, record.transformer, 1);
  if (created == nullptr) {
    return false;
  }
  void* stream = nullptr;
  created->queryInterface(ITransformStream::iid, &stream);
  // The query gave the record a reference of its own, so the one from creation can go.
  created->release();
  if (stream == nullptr) {
    return false;
  }
  record.stream = static_cast<ITransformStream*>(stream);
  // A small damaged or hostile body may claim gigabytes of output.
  record.stream->setOutputLimit(ITransformStream::kDefaultOutputLimit);
  return true;
}

// The low 32 bits of an integer; a double truncated toward zero and held at
// the 32-bit limits; anything else 0.
int32_t headerValue(const Variant& argument) {
  switch (argument.valueType()) {
    case VariantRecord::kInt:
      // The casts through unsigned types keep the low bits: 0x100000005 gives 5 and 4294967295
      // gives -1.
      return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(argument.intValue)));
    case VariantRecord::kFloat: {
      const double truncated = std::trunc(argument.floatValue);
      if (std::isnan(truncated)) {
        return 0;
      }
      // The limits are tested before the cast because converting a double outside the int32 range
      // is undefined. 3e9 gives INT32_MAX, and -2.7 was already cut to -2.
      if (truncated >= 2147483647.0) {
        return INT32_MAX;
      }
      if (truncated <= -2147483648.0) {
        return INT32_MIN;
      }
      return static_cast<int32_t>(truncated);
    }
    default:
      return 0;
  }
}

}  // namespace

MessageAttributes::MessageAttributes(const char* id) {
  argument1.setInt(0);
  argument2.setInt(0);
  if (id != nullptr) {
    setString(kIdAttribute, id);
    idText.append(id);
  }
}

MessageAttributes::MessageAttributes(const MessageAttributes& other)
    : Attributes(other), IMessage(), argument1(other.argument1), argument2(other.argument2), idText(other.idText) {}

tresult MessageAttributes::queryInterface(const UID& interfaceId, void** obj) {
  if (interfaceId == IMessage::iid) {
    *obj = static_cast<IMessage*>(this);
    retain();
    return kResultOk;
  }
  return Attributes::queryInterface(interfaceId, obj);
}

const char* MessageAttributes::getID() const {
  // Empty text stands for not read yet, so a message without an ID looks the attribute up on each
  // call.
  if (idText.isEmpty()) {
    idText = getCString(kIdAttribute);
  }
  return idText.str();
}

Object* MessageAttributes::clone() const { return new MessageAttributes(*this); }

MessageAttributes::Decompressor& MessageAttributes::getDecompressor() { return threadDecompressor().record; }

void MessageAttributes::releaseThreadData() { threadDecompressor().release(); }

bool MessageAttributes::loadFromData(const MessageBody& body) {
  argument1.setInt(body.sender);
  argument2.setInt(body.receiver);
  removeAll();
  // The ID belongs to the tree that was just emptied.
  idText = MutableCString();

  bool loaded = false;
  switch (body.formatCode) {
    case MessageBody::kJson:
    case MessageBody::kUBJson: {
      // Laid over the body's own bytes without copying them, so they must stay valid until parsing
      // ends.
      MemoryStreamObject payload(body.data, body.dataSize);
      loaded = parseBody(payload, body.formatCode == MessageBody::kUBJson);
      break;
    }
    case MessageBody::kCompressedJson:
    case MessageBody::kCompressedUBJson: {
      MemoryStreamObject inflated;
      if (inflateInto(inflated, body)) {
        // Inflating leaves the position behind the last byte written, and the parser reads from
        // the position onwards.
        inflated.seek(0, IByteStream::kSeekSet);
        loaded = parseBody(inflated, body.formatCode == MessageBody::kCompressedUBJson);
      }
      break;
    }
    default:
      break;
  }
  if (!loaded) {
    // Half a message must not pass for a whole one.
    removeAll();
  }
  return loaded;
}

bool MessageAttributes::inflateInto(IByteStream& output, const MessageBody& body) {
  if (body.data == nullptr || body.dataSize <= 0) {
    return false;
  }
  Decompressor& record = getDecompressor();
  if (!makeDecompressor(record)) {
    return false;
  }
  record.stream->setOutput(&output);
  // A short write or a failed flush counts as failure even when some output has arrived;
  // loadFromData then never parses it.
  const bool inflated =
      record.stream->write(body.data, body.dataSize) == body.dataSize && record.stream->flush() == kResultOk;
  // Left ready for the thread's next body, whatever became of this one.
  record.transformer->reset();
  // The output is a local stream of loadFromData while the record outlives the call, so no pointer
  // to it may stay behind.
  record.stream->setOutput(nullptr);
  return inflated;
}

bool MessageAttributes::parseBody(IByteStream& stream, bool ubjson) {
  if (ubjson) {
    // Typed objects match the flag used by saveToData, so nested objects are made again from their
    // class names.
    UBJsonArchive archive(&stream, JsonArchive::kTypedObjects);
    return archive.loadAttributes("", *this);
  }
  JsonArchive archive(&stream, JsonArchive::kTypedObjects);
  return archive.loadAttributes("", *this);
}

bool MessageAttributes::saveToData(MessageBodyBuffer& record) const {
  MessageBody& body = record.body;
  body.sender = headerValue(argument1);
  body.receiver = headerValue(argument2);
  body.formatCode = MessageBody::kJson;

  MemoryStreamObject document;
  JsonArchive archive(&document, JsonArchive::kIndented | JsonArchive::kTypedObjects);
  // The walk only reads the tree.
  const bool written = archive.saveAttributes("", const_cast<MessageAttributes&>(*this));

  MemoryBlock block;
  // Detached before the result is checked, so that the block has one owner on either path: it is
  // freed here on failure, or taken by the record's buffer on success.
  const int32_t length = document.getMemoryStream().detach(block);
  if (!written) {
    block.free();
    record.buffer.clear();
    body.data = nullptr;
    body.dataSize = 0;
    return false;
  }
  record.buffer.take(block);
  body.data = record.buffer.getData();
  body.dataSize = length;
  return true;
}

}  // namespace QEL
