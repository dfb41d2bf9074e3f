// Whole files read and written through an optional zlib transform: the
// plug-in's compressed settings files (".zz") go through here.
#pragma once

#include <cstdint>
#include <mutex>

#include "core/io/corecompressioncontext.h"
#include "core/io/corememorystream.h"
#include "core/io/corepath.h"

class CoreFileCodec {
 public:
  enum Transform : int { kNone = 0, kDeflate = 1, kInflate = 2 };

  // The process-wide codec.
  static CoreFileCodec& instance();

  virtual ~CoreFileCodec() = default;
  // The file's bytes, transformed, in a new memory stream at position 0 (the
  // caller deletes it); null when the file cannot be read or the transform
  // fails. For inflation a positive expected size is a hint for the buffer,
  // never reserved beyond what the data could inflate to; the output is
  // capped like every inflation.
  virtual CoreMemoryStream* read(const CorePath& path, int transform, int32_t expectedSize);
  // Writes the stream's bytes, transformed, as the whole file.
  virtual bool write(const CorePath& path, const CoreMemoryStream& source, int transform);
  // The source's bytes compressed or decompressed into the target, which is
  // rewound to 0 afterwards.
  virtual bool deflate(CoreStream& target, const CoreMemoryStream& source);
  virtual bool inflate(CoreStream& target, const CoreMemoryStream& source);

 private:
  bool transform(CoreStream& target, const CoreMemoryStream& source, int transform);

  // One context serves every caller; the lock keeps two threads from
  // sharing its filters at the same time.
  std::mutex lock_;
  CoreCompressionContext context_{CoreCompressionContext::kDefaultFactor, 15};
};
