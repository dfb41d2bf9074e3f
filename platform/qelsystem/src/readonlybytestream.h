// A read-only stream over bytes held in memory: an embedded resource or a
// file taken out of a package. The keeper holds the bytes alive for as long
// as the stream lives (null for bytes that live as long as the program).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "qel/bytestream.h"
#include "qel/refcountedobject.h"

namespace QEL {

class ReadOnlyByteStream final : public RefCountedObject<IByteStream> {
 public:
  // Null for more bytes than a stream can count.
  static ReadOnlyByteStream* create(const uint8_t* bytes, size_t size, std::shared_ptr<const void> keeper);

  int read(void* destination, int count) override;
  int write(const void*, int) override { return -1; }
  int tell() override { return position_; }
  bool isSeekable() override { return true; }
  int seek(int offset, int mode) override;
  // Readers parse the bytes where they lie; nobody writes through it.
  void* getData() override { return const_cast<uint8_t*>(bytes_); }
  int getLength() override { return size_; }
  bool setLength(int) override { return false; }
  bool allocate(int) override { return false; }

 protected:
  void* otherInterface(const UID& requested) override {
    return requested == IByteStream::kAlternateUID ? static_cast<IByteStream*>(this) : nullptr;
  }

 private:
  ReadOnlyByteStream(const uint8_t* bytes, int size, std::shared_ptr<const void> keeper)
      : bytes_(bytes), size_(size), keeper_(std::move(keeper)) {}
  ~ReadOnlyByteStream() override = default;

  const uint8_t* const bytes_;
  const int size_;
  const std::shared_ptr<const void> keeper_;
  int position_ = 0;
};

// The new position of a seek in a stream of length bytes at position; -1
// when it lands before the start or past what an int counts.
int seekPosition(int position, int length, int offset, int mode);

}  // namespace QEL
