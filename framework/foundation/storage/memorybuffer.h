// MemoryBuffer: a reference-counted holder of a memory block.
#pragma once

#include "foundation/storage/memorystream.h"
#include "foundation/object/refcounted.h"

namespace QEL {

class IMemoryBuffer : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0xE01A2165, 0x2790, 0x4106, 0xB35D, 0x21E012520A0B);

  // 3: the bytes, rounded up to the alignment when one is set; null when
  // there are none.
  virtual void* getData() const = 0;
  virtual uint32_t getSize() const = 0;  // 4

 protected:
  ~IMemoryBuffer() = default;
};

// Frees an owned block when it is destroyed or given another one. May be
// embedded (the message body buffer holds one) or live on the heap.
class MemoryBuffer : public RefCounted, public IMemoryBuffer {
 public:
  explicit MemoryBuffer(uint32_t dataAlignment = 0) : alignment(dataAlignment) {}
  ~MemoryBuffer() override { block.free(); }

  // Two holders of one owned block would free it twice.
  MemoryBuffer(const MemoryBuffer&) = delete;
  MemoryBuffer& operator=(const MemoryBuffer&) = delete;

  tresult queryInterface(const UID& interfaceId, void** obj) override;
  uint32_t retain() override { return RefCounted::retain(); }
  uint32_t release() override { return RefCounted::release(); }

  void* getData() const override;
  uint32_t getSize() const override { return block.size; }

  // Takes the block over; the data held before is freed first when owned.
  void take(const MemoryBlock& newBlock);
  // Frees an owned block; the buffer holds nothing afterwards.
  void clear();

 private:
  MemoryBlock block;
  uint32_t alignment;
};

}  // namespace QEL
