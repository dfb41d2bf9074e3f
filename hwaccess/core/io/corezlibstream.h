// Write-through zlib filters: bytes written into a filter are compressed or
// decompressed and written on to a target stream.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <memory>

#include "core/io/corestream.h"

// The zlib part the two filters share: the state, the 32 KiB output buffer
// and the hand-over of produced bytes to the target.
class CoreZlibStream : public CoreStream {
 public:
  static constexpr int kOutputSize = 32768;

  // Both answer the count of input bytes accepted; a filter cannot move.
  int64_t tell() override { return total_; }
  int64_t seek(int64_t, int) override { return total_; }
  int32_t read(void*, int32_t) override { return -1; }
  int32_t write(const void* data, int32_t count) override;

  // Runs zlib to the end of the stream, writing everything to the target;
  // false without a target, on a zlib error or when the target refuses bytes.
  bool finish();
  // Ready for a new stream; the target stays.
  void reset();

  void setTarget(CoreStream* target) { target_ = target; }
  CoreStream* target() const { return target_; }
  // Whether zlib state could be made; a filter without it refuses every write.
  bool isValid() const { return valid_; }
  // Bytes produced since the last reset.
  int64_t produced() const { return produced_; }

 protected:
  CoreZlibStream(CoreStream* target, bool deflating);
  ~CoreZlibStream() override;

  // One step of zlib; the deflating and inflating sides differ only here.
  virtual int run(int flush) = 0;
  virtual int resetState() = 0;
  // Called with each block produced; false stops the filter.
  virtual bool accept(int64_t producedSoFar) { (void)producedSoFar; return true; }

  bool hasBuffer() const { return output_ != nullptr; }

  z_stream zstream_{};
  bool valid_ = false;
  bool ended_ = false;   // zlib reported the end of the stream
  bool failed_ = false;  // a zlib error or a refused write; cleared by reset

 private:
  bool drain();

  CoreStream* target_;
  const bool deflating_;
  int64_t total_ = 0;
  int64_t produced_ = 0;
  std::unique_ptr<unsigned char[]> output_;
};

class CoreDeflateStream final : public CoreZlibStream {
 public:
  // Level: factor × 9 rounded half away from zero (0.1 gives 1); a negative
  // factor selects zlib's default. Window bits as zlib takes them: 15 for the
  // zlib format, -15 for raw deflate.
  CoreDeflateStream(CoreStream* target, float factor, int windowBits);
  ~CoreDeflateStream() override;

  static int levelForFactor(float factor);

 protected:
  int run(int flush) override;
  int resetState() override;
};

class CoreInflateStream final : public CoreZlibStream {
 public:
  // The most any inflation of the plug-in produces, whatever the input claims.
  static constexpr int64_t kDefaultLimit = int64_t{64} * 1024 * 1024;

  CoreInflateStream(CoreStream* target, int windowBits);
  ~CoreInflateStream() override;

  // Output beyond the limit makes the filter fail: damaged or hostile input
  // cannot make it write without end. At most kDefaultLimit.
  void setOutputLimit(int64_t limit);
  int64_t outputLimit() const { return limit_; }

 protected:
  int run(int flush) override;
  int resetState() override;
  bool accept(int64_t producedSoFar) override { return producedSoFar <= limit_; }

 private:
  int64_t limit_ = kDefaultLimit;
};
