/*
 * Holds one memory block at a time: take and clear free the old one when it is owned, and getData
 * derives the aligned address inside it on each call.
 */
#include "foundation/storage/memorybuffer.h"

#include <cstdint>

namespace QEL {

tresult MemoryBuffer::queryInterface(const UID& interfaceId, void** obj) {
  if (obj == nullptr) {
    return kResultFailed;
  }
  if (interfaceId == IMemoryBuffer::iid || interfaceId == kIUnknownUID) {
    *obj = static_cast<IMemoryBuffer*>(this);
    retain();
    return kResultOk;
  }
  *obj = nullptr;
  return kNoInterface;
}

void* MemoryBuffer::getData() const {
  if (block.data == nullptr || alignment == 0) {
    return block.data;
  }
  const auto address = reinterpret_cast<uintptr_t>(block.data);
  const uintptr_t unit = alignment;
  // With alignment 16, address 0x1008 becomes 0x1010, while 0x1010 stays as it is.
  return reinterpret_cast<void*>((address + unit - 1) / unit * unit);
}

void MemoryBuffer::take(const MemoryBlock& newBlock) {
  // The same pointer may come back with another size, and freeing it would leave the new block
  // dangling.
  if (newBlock.data != block.data) {
    block.free();
  }
  block = newBlock;
}

void MemoryBuffer::clear() {
  block.free();
  block = MemoryBlock{};
}

}  // namespace QEL
