// Long-lived zlib filter pairs. A filter holds 32 KiB of output buffer
// besides its zlib state; keeping one pair alive lets the frequent
// message-body compression allocate nothing per call.
#pragma once

#include <cstdint>
#include <memory>

#include "core/io/corezlibstream.h"

class CoreCompressionContext {
 public:
  static constexpr float kDefaultFactor = 0.1f;  // level 1: speed matters more than size

  CoreCompressionContext(float factor, int windowBits) : factor_(factor), windowBits_(windowBits) {}
  CoreCompressionContext(const CoreCompressionContext&) = delete;
  CoreCompressionContext& operator=(const CoreCompressionContext&) = delete;

  // Compresses count bytes into the target as one complete stream, then
  // rewinds the target to its start; true when the data was taken and the
  // stream finished. The filters are made on first use and reused.
  bool deflate(CoreStream& target, const void* data, int32_t count);
  // The same for decompression; the output stops at limit bytes (at most the
  // inflater's own limit) and more output fails.
  bool inflate(CoreStream& target, const void* data, int32_t count,
               int64_t limit = CoreInflateStream::kDefaultLimit);

  float factor() const { return factor_; }
  int windowBits() const { return windowBits_; }

 private:
  float factor_;
  int windowBits_;
  std::unique_ptr<CoreDeflateStream> deflater_;
  std::unique_ptr<CoreInflateStream> inflater_;
};

// Whether the calling thread is the one that loaded the library: only that
// thread may use the shared contexts.
bool isLoadingThread();

// One-shot compression into target (zlib format, level of the default
// factor), then the target is rewound to 0 so it can be read. On the loading
// thread the shared context does the work, on any other a temporary filter,
// so any thread may call it.
bool deflateToStream(CoreStream& target, const void* data, int32_t count);

// One-shot decompression with the given window bits (15 zlib format, -15 raw
// deflate); output beyond limit (never more than 64 MiB) fails.
bool inflateToStream(CoreStream& target, const void* data, int32_t count, int windowBits,
                     int64_t limit = CoreInflateStream::kDefaultLimit);
