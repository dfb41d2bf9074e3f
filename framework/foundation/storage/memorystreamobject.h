// MemoryStreamObject: a memory stream reached through the byte-stream interface.
#pragma once

#include "foundation/storage/memorystream.h"
#include "foundation/object/refcounted.h"
#include "qel/bytestream.h"

namespace QEL {

// Reading, writing, telling and seeking behave as MemoryStream's. May live
// on the stack (the message reader lays one over received bytes) or on the
// heap (create), where the last release frees it.
class MemoryStreamObject : public RefCounted, public IByteStream {
 public:
  // Empty, growing by blocks of MemoryStream::kDefaultBlockSize.
  MemoryStreamObject() = default;
  // Over count borrowed bytes, never grown or freed.
  MemoryStreamObject(void* bytes, int count) : memory(bytes, count) {}
  ~MemoryStreamObject() override = default;

  // A new empty growing stream (one reference), or null without memory.
  static MemoryStreamObject* create() { return new MemoryStreamObject; }

  // Answers IByteStream under both of its identifiers, and IUnknown.
  tresult queryInterface(const UID& interfaceId, void** obj) override;
  uint32_t retain() override { return RefCounted::retain(); }
  uint32_t release() override { return RefCounted::release(); }

  int read(void* destination, int count) override { return memory.read(destination, count); }
  int write(const void* source, int count) override { return memory.write(source, count); }
  int tell() override { return memory.tell(); }
  bool isSeekable() override { return true; }
  int seek(int offset, int mode) override { return memory.seek(offset, mode); }
  void* getData() override { return memory.getMemoryBlock().data; }
  int getLength() override { return memory.getLength(); }
  bool setLength(int length) override { return memory.setLength(length); }
  bool allocate(int size) override { return size >= 0 && memory.allocate(static_cast<uint32_t>(size)); }

  // The bytes from the position of stream, when it is one of these, to its
  // end; the stream is then moved to its end, as a parser reading it would
  // leave it. Such a stream never fails a read, so parsing its bytes where
  // they lie reads what the stream would deliver, without copying the
  // document. False for every other stream.
  static bool takeRest(IByteStream* stream, const void*& bytes, int& size);

  MemoryStream& getMemoryStream() { return memory; }
  IByteStream* asByteStream() { return this; }
  IUnknown* asUnknown() { return static_cast<IByteStream*>(this); }

 private:
  MemoryStream memory;
};

}  // namespace QEL
