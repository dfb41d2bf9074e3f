/*
 * Compresses and decompresses whole buffers into a stream, keeping the zlib filters alive between
 * calls so that they need not be set up each time. The free functions use shared contexts on the
 * loading thread and a temporary context on other threads, because the shared ones have no lock.
 */
#include "core/io/corecompressioncontext.h"

#include <thread>

namespace {

// Runs while the library is being loaded, so it names the loading thread.
const std::thread::id gLoadingThread = std::this_thread::get_id();

// An empty input skips the write but still runs finish. Reset and detach happen on failure too,
// since the filter outlives the call and the target belongs to the caller. The target is rewound
// to its very start, and output already written is not removed on failure.
bool runFilter(CoreZlibStream& filter, CoreStream& target, const void* data, int32_t count) {
  filter.setTarget(&target);
  const bool written = count == 0 || filter.write(data, count) == count;
  const bool finished = written && filter.finish();
  filter.reset();
  filter.setTarget(nullptr);
  target.seek(0, CoreStream::kFromStart);
  return finished;
}

CoreCompressionContext& sharedContext(int windowBits) {
  static CoreCompressionContext zlibFormat(CoreCompressionContext::kDefaultFactor, 15);
  static CoreCompressionContext rawDeflate(CoreCompressionContext::kDefaultFactor, -15);
  // Any value but 15 gets the raw deflate context, so callers must pass 15 or -15.
  return windowBits == 15 ? zlibFormat : rawDeflate;
}

}  // namespace

bool CoreCompressionContext::deflate(CoreStream& target, const void* data, int32_t count) {
  if (count < 0 || (data == nullptr && count > 0)) {
    return false;
  }
  if (!deflater_ || !deflater_->isValid()) {
    deflater_ = std::make_unique<CoreDeflateStream>(nullptr, factor_, windowBits_);
  }
  return runFilter(*deflater_, target, data, count);
}

bool CoreCompressionContext::inflate(CoreStream& target, const void* data, int32_t count, int64_t limit) {
  if (count < 0 || (data == nullptr && count > 0)) {
    return false;
  }
  if (!inflater_ || !inflater_->isValid()) {
    inflater_ = std::make_unique<CoreInflateStream>(nullptr, windowBits_);
  }
  inflater_->setOutputLimit(limit);
  const bool inflated = runFilter(*inflater_, target, data, count);
  // Restored so that one call's limit does not stay on the reused filter.
  inflater_->setOutputLimit(CoreInflateStream::kDefaultLimit);
  return inflated;
}

bool isLoadingThread() { return std::this_thread::get_id() == gLoadingThread; }

bool deflateToStream(CoreStream& target, const void* data, int32_t count) {
  if (isLoadingThread()) {
    return sharedContext(15).deflate(target, data, count);
  }
  CoreCompressionContext temporary(CoreCompressionContext::kDefaultFactor, 15);
  return temporary.deflate(target, data, count);
}

bool inflateToStream(CoreStream& target, const void* data, int32_t count, int windowBits, int64_t limit) {
  // Other window sizes have no shared context and take the temporary one even on the loading
  // thread.
  if (isLoadingThread() && (windowBits == 15 || windowBits == -15)) {
    return sharedContext(windowBits).inflate(target, data, count, limit);
  }
  CoreCompressionContext temporary(CoreCompressionContext::kDefaultFactor, windowBits);
  return temporary.inflate(target, data, count, limit);
}
