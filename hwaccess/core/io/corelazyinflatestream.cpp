/*
 * Wraps compressed bytes as a stream and inflates them in one go when first asked for a position,
 * a seek or a read. Each of those calls passes through inflate(), which settles the outcome once
 * in done_ or failed_, and success hands the call to the inner memory stream. requireExact() must
 * come before that first use, since a settled stream is not checked again.
 */
#include "core/io/corelazyinflatestream.h"

#include <zlib.h>

#include <algorithm>

#include "core/io/corecompressioncontext.h"

namespace {

// Deflate cannot expand data by more than about 1032 to 1, so a declared
// size beyond that bound is a lie and is not worth reserving for.
constexpr int64_t kMaxDeflateRatio = 1032;

}  // namespace

std::unique_ptr<CoreLazyInflateStream> CoreLazyInflateStream::overView(const void* data, int32_t count,
                                                                       int windowBits, int64_t expectedSize) {
  return std::unique_ptr<CoreLazyInflateStream>(new CoreLazyInflateStream(
      static_cast<const uint8_t*>(data), count, nullptr, windowBits, expectedSize));
}

std::unique_ptr<CoreLazyInflateStream> CoreLazyInflateStream::overOwned(std::unique_ptr<uint8_t[]> data,
                                                                        int32_t count, int windowBits,
                                                                        int64_t expectedSize) {
  // Taken before the move, because the order in which the call's arguments are evaluated is not
  // fixed.
  const uint8_t* bytes = data.get();
  return std::unique_ptr<CoreLazyInflateStream>(
      new CoreLazyInflateStream(bytes, count, std::move(data), windowBits, expectedSize));
}

CoreLazyInflateStream::CoreLazyInflateStream(const uint8_t* data, int32_t count, std::unique_ptr<uint8_t[]> owned,
                                             int windowBits, int64_t expectedSize)
    : data_(data),
      count_(data != nullptr && count > 0 ? count : 0),
      owned_(std::move(owned)),
      windowBits_(windowBits),
      expectedSize_(expectedSize) {}

bool CoreLazyInflateStream::inflate() {
  // A failure is as final as a success: later calls return the stored outcome without another
  // attempt.
  if (done_ || failed_) {
    return done_;
  }
  // With an exact size of 1000, byte 1001 already fails the inflation; a result of 999 bytes is
  // caught by the size comparison below. A negative exact size gets the default limit and then
  // fails that comparison.
  const int64_t limit = crc32_ && expectedSize_ >= 0 ? expectedSize_ : CoreInflateStream::kDefaultLimit;
  if (expectedSize_ > CoreInflateStream::kDefaultLimit && crc32_) {
    failed_ = true;
  } else {
    const int64_t bound = static_cast<int64_t>(count_) * kMaxDeflateRatio + 64;
    const int64_t reserve = std::min({expectedSize_, bound, CoreInflateStream::kDefaultLimit});
    // A negative or zero expected size skips the reservation and the buffer grows as output
    // arrives.
    if (reserve > 0) {
      inner_.reserve(static_cast<int32_t>(reserve));
    }
    failed_ = !inflateToStream(inner_, data_, count_, windowBits_, limit);
    if (!failed_ && crc32_) {
      const uLong crc = ::crc32_z(::crc32_z(0, nullptr, 0), inner_.data(), static_cast<size_t>(inner_.size()));
      failed_ = inner_.size() != expectedSize_ || crc != *crc32_;
    }
  }
  // The compressed bytes are not needed again either way.
  owned_.reset();
  // For owned bytes the pointer would dangle after the reset.
  data_ = nullptr;
  count_ = 0;
  if (failed_) {
    // Drops partial output so that none of it can be taken for content.
    inner_.clear();
    return false;
  }
  done_ = true;
  return true;
}

int64_t CoreLazyInflateStream::tell() { return inflate() ? inner_.tell() : -1; }

int64_t CoreLazyInflateStream::seek(int64_t offset, int origin) { return inflate() ? inner_.seek(offset, origin) : -1; }

int32_t CoreLazyInflateStream::read(void* buffer, int32_t count) { return inflate() ? inner_.read(buffer, count) : -1; }
