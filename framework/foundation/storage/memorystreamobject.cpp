/*
 * Answers interface queries for the memory stream and lets a parser take a stream's remaining
 * bytes in place instead of through read calls.
 */
#include "foundation/storage/memorystreamobject.h"

namespace QEL {

tresult MemoryStreamObject::queryInterface(const UID& interfaceId, void** obj) {
  if (obj == nullptr) {
    return kResultFailed;
  }
  if (interfaceId == IByteStream::iid || interfaceId == IByteStream::kAlternateUID || interfaceId == kIUnknownUID) {
    *obj = static_cast<IByteStream*>(this);
    retain();
    return kResultOk;
  }
  *obj = nullptr;
  return kNoInterface;
}

bool MemoryStreamObject::takeRest(IByteStream* stream, const void*& bytes, int& size) {
  auto* memory = dynamic_cast<MemoryStreamObject*>(stream);
  if (memory == nullptr) {
    return false;
  }
  const int position = memory->tell();
  const int length = memory->getLength();
  const auto* data = static_cast<const char*>(memory->getData());
  if (position < 0 || length < position || (data == nullptr && length > 0)) {
    return false;
  }
  // With length 10 and position 4, bytes points at offset 4 and size is 6. An empty stream without
  // a block still succeeds, giving null and 0.
  bytes = data != nullptr ? data + position : nullptr;
  size = length - position;
  memory->seek(length, IByteStream::kSeekSet);
  return true;
}

}  // namespace QEL
