/*
 * Pushes written bytes through zlib and hands the result to a target in blocks of up to 32 KiB.
 * write() and finish() work alike: offer zlib the empty output buffer, run one step of the derived
 * class, then drain the buffer. A failure sticks until reset(), and an ended stream takes no
 * further zlib steps. Destroying an unfinished filter still writes to its target, so that target
 * must be alive until then.
 */
#include "core/io/corezlibstream.h"

#include <cmath>

CoreZlibStream::CoreZlibStream(CoreStream* target, bool deflating)
    : target_(target), deflating_(deflating), output_(new (std::nothrow) unsigned char[kOutputSize]) {}

CoreZlibStream::~CoreZlibStream() = default;

bool CoreZlibStream::drain() {
  // avail_out is the room zlib left: 32000 left of 32768 means 768 bytes to pass on. accept() is
  // asked first, so a block over the limit never reaches the target.
  const int have = kOutputSize - static_cast<int>(zstream_.avail_out);
  if (have > 0) {
    if (!accept(produced_ + have) || target_ == nullptr || target_->write(output_.get(), have) != have) {
      failed_ = true;
      return false;
    }
    produced_ += have;
  }
  return true;
}

int32_t CoreZlibStream::write(const void* data, int32_t count) {
  if (!valid_ || failed_ || count < 0) {
    return -1;
  }
  if (ended_) {
    // Bytes behind the end of a compressed stream carry nothing; a deflating
    // filter cannot take more once finished.
    return deflating_ ? -1 : count;
  }
  zstream_.next_in = static_cast<Bytef*>(const_cast<void*>(data));
  zstream_.avail_in = static_cast<uInt>(count);
  int result = Z_OK;
  do {
    zstream_.next_out = output_.get();
    zstream_.avail_out = kOutputSize;
    result = run(Z_NO_FLUSH);
    // Z_BUF_ERROR only means that no progress was possible, as when the previous round filled the
    // buffer exactly and nothing was left over.
    if (result != Z_OK && result != Z_BUF_ERROR && result != Z_STREAM_END) {
      failed_ = true;
      return -1;
    }
    if (!drain()) {
      return -1;
    }
    if (result == Z_STREAM_END) {
      ended_ = true;
      break;
    }
  } while (zstream_.avail_out == 0);
  // The caller's buffer may be gone after the return, so zlib keeps no pointer to it.
  zstream_.next_in = nullptr;
  zstream_.avail_in = 0;
  total_ += count;
  return count;
}

bool CoreZlibStream::finish() {
  if (target_ == nullptr || !valid_ || failed_) {
    return false;
  }
  if (ended_) {
    return true;
  }
  zstream_.next_in = nullptr;
  zstream_.avail_in = 0;
  for (;;) {
    zstream_.next_out = output_.get();
    zstream_.avail_out = kOutputSize;
    const int result = run(Z_FINISH);
    if (result != Z_OK && result != Z_BUF_ERROR && result != Z_STREAM_END) {
      failed_ = true;
      return false;
    }
    if (!drain()) {
      return false;
    }
    if (result == Z_STREAM_END) {
      ended_ = true;
      return true;
    }
    // Room was left but the end did not come: the input stopped short.
    if (zstream_.avail_out != 0) {
      failed_ = true;
      return false;
    }
  }
}

void CoreZlibStream::reset() {
  if (valid_) {
    valid_ = resetState() == Z_OK;
  }
  total_ = 0;
  produced_ = 0;
  ended_ = false;
  failed_ = false;
}

int CoreDeflateStream::levelForFactor(float factor) {
  if (factor < 0) {
    return Z_DEFAULT_COMPRESSION;
  }
  // A factor of 0.5 gives 4.5 and so level 5; factors above 1 are held at 9.
  const long level = std::lround(factor * 9.0);
  return level > 9 ? 9 : static_cast<int>(level);
}

CoreDeflateStream::CoreDeflateStream(CoreStream* target, float factor, int windowBits)
    : CoreZlibStream(target, true) {
  valid_ = hasBuffer() &&
           deflateInit2(&zstream_, levelForFactor(factor), Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) == Z_OK;
}

CoreDeflateStream::~CoreDeflateStream() {
  // This cannot move to the base destructor: finish() calls the virtual run(), and by then the
  // derived override is gone. It must also precede deflateEnd, which frees the state.
  finish();
  if (valid_) {
    deflateEnd(&zstream_);
  }
}

int CoreDeflateStream::run(int flush) { return ::deflate(&zstream_, flush); }
int CoreDeflateStream::resetState() { return deflateReset(&zstream_); }

CoreInflateStream::CoreInflateStream(CoreStream* target, int windowBits) : CoreZlibStream(target, false) {
  valid_ = hasBuffer() && inflateInit2(&zstream_, windowBits) == Z_OK;
}

CoreInflateStream::~CoreInflateStream() {
  finish();
  if (valid_) {
    inflateEnd(&zstream_);
  }
}

void CoreInflateStream::setOutputLimit(int64_t limit) {
  // A limit of 0 is kept and refuses the first byte produced; a negative one selects the default.
  limit_ = limit < 0 || limit > kDefaultLimit ? kDefaultLimit : limit;
}

int CoreInflateStream::run(int flush) { return ::inflate(&zstream_, flush); }
int CoreInflateStream::resetState() { return inflateReset(&zstream_); }
