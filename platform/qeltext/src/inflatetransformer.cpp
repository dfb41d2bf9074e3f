#include "inflatetransformer.h"

#include <algorithm>
#include <climits>

namespace QEL::Text {
namespace {

constexpr int kZlibWindowBits = 15;  // positive: the zlib header and trailer are expected
constexpr std::size_t kOutputChunk = 16 * 1024;

}  // namespace

InflateTransformer* InflateTransformer::create() {
  auto* transformer = new InflateTransformer();
  if (inflateInit2(&transformer->zlib_, kZlibWindowBits) != Z_OK) {
    // Nothing to end: zlib frees what it took when the start fails.
    transformer->zlib_.state = nullptr;
    transformer->release();
    return nullptr;
  }
  return transformer;
}

InflateTransformer::~InflateTransformer() {
  if (zlib_.state != nullptr) {
    inflateEnd(&zlib_);
  }
}

void* InflateTransformer::otherInterface(const UID& requested) {
  return requested == kImplementationUID ? static_cast<void*>(this) : nullptr;
}

void InflateTransformer::reset() {
  inflateReset(&zlib_);
  state_ = State::Inflating;
  produced_ = 0;
}

bool InflateTransformer::fail() {
  state_ = State::Failed;
  return false;
}

bool InflateTransformer::push(const void* source, std::size_t count, IByteStream* output, int64_t outputLimit) {
  if (state_ == State::Failed) {
    return false;
  }
  if (count == 0) {
    return true;
  }
  if (state_ == State::Ended || output == nullptr) {
    return fail();
  }
  unsigned char buffer[kOutputChunk];
  const auto* next = static_cast<const unsigned char*>(source);
  std::size_t left = count;
  while (left > 0) {
    // zlib counts input in uInt; feed larger spans in pieces.
    auto piece = static_cast<uInt>(std::min<std::size_t>(left, UINT_MAX));
    zlib_.next_in = const_cast<Bytef*>(next);
    zlib_.avail_in = piece;
    do {
      zlib_.next_out = buffer;
      zlib_.avail_out = sizeof buffer;
      int status = inflate(&zlib_, Z_NO_FLUSH);
      if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
        return fail();  // damaged data, a preset dictionary we cannot have, or no memory
      }
      if (!deliver(buffer, sizeof buffer - zlib_.avail_out, output, outputLimit)) {
        return fail();
      }
      if (status == Z_STREAM_END) {
        state_ = State::Ended;
        if (zlib_.avail_in > 0 || left > piece) {
          return fail();  // bytes after the end belong to no data we know
        }
        return true;
      }
      if (status == Z_BUF_ERROR && zlib_.avail_in > 0 && zlib_.avail_out > 0) {
        return fail();  // zlib can make no progress on the input
      }
    } while (zlib_.avail_in > 0 || zlib_.avail_out == 0);
    next += piece;
    left -= piece;
  }
  zlib_.next_in = nullptr;
  return true;
}

bool InflateTransformer::deliver(const unsigned char* bytes, std::size_t count, IByteStream* output,
                                 int64_t outputLimit) {
  if (count == 0) {
    return true;
  }
  // Checked before writing: a small damaged or hostile body can claim
  // gigabytes of output.
  if (int64_t(count) > outputLimit - produced_) {
    return false;
  }
  produced_ += int64_t(count);
  while (count > 0) {
    int written = output->write(bytes, static_cast<int>(count));
    if (written <= 0 || std::size_t(written) > count) {
      return false;
    }
    bytes += written;
    count -= std::size_t(written);
  }
  return true;
}

bool InflateTransformer::finish() {
  if (state_ == State::Ended) {
    return true;
  }
  return fail();
}

}  // namespace QEL::Text

QEL_EXPORT QEL::IDataTransformer* QELCreateDataTransformer(const QEL::UID& classId, int /*options*/) {
  if (classId == QEL::kInflateTransformerUID) {
    return QEL::Text::InflateTransformer::create();
  }
  return nullptr;
}
