// A read-only stream over bytes the caller keeps alive (embedded theme
// packages, decoded images).
#pragma once

#include <string>

#include "qel/bytestream.h"
#include "qel/refcountedobject.h"

namespace QEL {

class MemoryByteStream final : public RefCountedObject<IByteStream> {
 public:
  explicit MemoryByteStream(std::string bytes) : bytes_(std::move(bytes)) {}

  int read(void* destination, int count) override;
  int write(const void*, int) override { return -1; }
  int tell() override { return position_; }
  bool isSeekable() override { return true; }
  int seek(int offset, int mode) override;
  void* getData() override { return bytes_.data(); }
  int getLength() override { return static_cast<int>(bytes_.size()); }
  bool setLength(int) override { return false; }
  bool allocate(int) override { return false; }

 private:
  ~MemoryByteStream() override = default;
  void* otherInterface(const UID& requested) override {
    return requested == IByteStream::kAlternateUID ? static_cast<IByteStream*>(this) : nullptr;
  }

  std::string bytes_;
  int position_ = 0;
};

// The bytes of base64 text (white space ignored); false for text that is not base64.
bool decodeBase64(std::string& bytes, const std::string& text);

}  // namespace QEL
