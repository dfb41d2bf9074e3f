// A growable byte buffer read and written as a stream, or a read-only view of
// bytes owned elsewhere (an archive built into the plug-in, a message body
// being decoded).
#pragma once

#include <cstdint>

#include "core/io/corestream.h"

// A buffer handed over by a memory stream. Owned data comes from the C heap,
// 16-byte aligned like every block of the plug-in, and is freed with
// CoreMemoryStream::freeBlock (std::free, so coreAlignedFree frees it too);
// borrowed data belongs to whoever lent it.
struct CoreMemoryBlock {
  uint8_t* data = nullptr;
  int32_t size = 0;
  bool owned = false;
};

class CoreMemoryStream final : public CoreStream {
 public:
  static constexpr uint32_t kGrowthStep = 8192;
  // Positions and counts are signed 32-bit, so no memory stream holds more.
  static constexpr int32_t kMaxSize = 0x7FFFFFFF;

  // Empty; the buffer grows in multiples of growthStep. A step of 0 makes a
  // stream that refuses every write that does not fit its reserved capacity.
  explicit CoreMemoryStream(uint32_t growthStep = kGrowthStep);
  // A view of count borrowed bytes: readable and seekable, never written,
  // grown or freed. Null bytes or a negative count give an empty view.
  CoreMemoryStream(const void* bytes, int32_t count);
  ~CoreMemoryStream() override;

  int64_t tell() override { return position_; }
  // The result is clamped to 0 .. size; an unknown origin answers -1.
  int64_t seek(int64_t offset, int origin) override;
  int32_t read(void* buffer, int32_t count) override;
  // Grows the buffer as needed; -1 for a view, for a growth step of 0 when
  // the bytes do not fit, or when the heap refuses (nothing changes then).
  int32_t write(const void* data, int32_t count) override;
  CoreMemoryStream* memoryStream() override { return this; }

  // Makes room for at least capacity bytes without changing size or
  // position; false for a view or when the heap refuses.
  bool reserve(int32_t capacity);
  // Empties the stream, keeping an owned buffer for reuse.
  void clear();

  // The filled bytes.
  const uint8_t* data() const { return data_; }
  int32_t size() const { return size_; }
  int32_t capacity() const { return capacity_; }
  bool isView() const { return !owned_ && data_ != nullptr; }

  // Hands the buffer over (size = the filled size) and leaves the stream
  // empty. An owned buffer becomes the caller's to free.
  CoreMemoryBlock detach();
  static void freeBlock(void* data);

 private:
  bool growFor(int64_t end);

  uint8_t* data_ = nullptr;
  int32_t capacity_ = 0;
  int32_t size_ = 0;
  int32_t position_ = 0;
  uint32_t growthStep_ = kGrowthStep;
  bool owned_ = true;
};
