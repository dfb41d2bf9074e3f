// A read-only stream over compressed bytes that inflates them all on first
// use. Opening an archive entry stays cheap until it is read.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "core/io/corememorystream.h"

class CoreLazyInflateStream final : public CoreStream {
 public:
  // Over count bytes owned elsewhere, which must outlive the stream.
  static std::unique_ptr<CoreLazyInflateStream> overView(const void* data, int32_t count, int windowBits,
                                                         int64_t expectedSize);
  // Over count bytes that the stream takes over.
  static std::unique_ptr<CoreLazyInflateStream> overOwned(std::unique_ptr<uint8_t[]> data, int32_t count,
                                                          int windowBits, int64_t expectedSize);

  // Makes the expected size exact and the content's CRC-32 checked: any
  // other size or checksum makes the stream fail. Without it the expected
  // size is only a hint for the buffer.
  void requireExact(uint32_t crc32) { crc32_ = crc32; }

  // On first use these inflate everything; then they are the inner memory
  // stream's. A stream whose data did not inflate completely (damaged,
  // truncated, over the limit, wrong size or checksum) answers -1 to all.
  int64_t tell() override;
  int64_t seek(int64_t offset, int origin) override;
  int32_t read(void* buffer, int32_t count) override;
  int32_t write(const void*, int32_t) override { return -1; }

  // Inflates now if not yet done; true when the content is usable.
  bool inflate();
  bool isInflated() const { return done_; }

 private:
  CoreLazyInflateStream(const uint8_t* data, int32_t count, std::unique_ptr<uint8_t[]> owned, int windowBits,
                        int64_t expectedSize);

  const uint8_t* data_;
  int32_t count_;
  std::unique_ptr<uint8_t[]> owned_;
  int windowBits_;
  int64_t expectedSize_;
  std::optional<uint32_t> crc32_;
  CoreMemoryStream inner_;
  bool done_ = false;
  bool failed_ = false;
};
