#include "textstreamer.h"

#include <algorithm>
#include <new>
#include <string_view>
#include <utility>

#include "encodings.h"
#include "stringobject.h"

namespace QEL::Text {
namespace {

constexpr int kChunkSize = 16 * 1024;
// Text is encoded in pieces of this many units, so that no text of any
// length needs one buffer of several times its size.
constexpr size_t kEncodePiece = 4096;

bool isKnownEncoding(uint32_t encoding) {
  return encoding == kEncodingUtf8 || encoding == kEncodingUtf16LE || encoding == kEncodingUtf16BE ||
         encoding == kEncodingAscii;
}

const std::string_view kUtf8Mark("\xEF\xBB\xBF", 3);
const std::string_view kUtf16LEMark("\xFF\xFE", 2);
const std::string_view kUtf16BEMark("\xFE\xFF", 2);

std::string_view byteOrderMarkOf(uint32_t encoding) {
  if (encoding == kEncodingUtf8) {
    return kUtf8Mark;
  }
  if (encoding == kEncodingUtf16LE) {
    return kUtf16LEMark;
  }
  if (encoding == kEncodingUtf16BE) {
    return kUtf16BEMark;
  }
  return {};
}

bool isHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

void appendEncoded(std::string& out, std::u16string_view text, uint32_t encoding) {
  // Every unit takes at most three bytes in UTF-8 (a pair takes four), two
  // in UTF-16, and the encoder adds its terminator.
  char bytes[kEncodePiece * 3 + 2];
  while (!text.empty()) {
    size_t take = std::min(text.size(), kEncodePiece);
    // A pair cut in two would turn into two replacement characters.
    if (take < text.size() && isHighSurrogate(text[take - 1])) {
      --take;
    }
    const int written = encodeText(text.substr(0, take), encoding, bytes, int(sizeof bytes));
    out.append(bytes, size_t(written));
    text.remove_prefix(take);
  }
}

}  // namespace

TextStreamer* TextStreamer::create(IByteStream* stream, const TextStreamerOptions& options) {
  const uint32_t encoding = options.encoding == 0 ? kEncodingUtf8 : options.encoding;
  if (stream == nullptr || !isKnownEncoding(encoding) ||
      (options.mode != TextStreamerOptions::kRead && options.mode != TextStreamerOptions::kWrite)) {
    return nullptr;
  }
  return new (std::nothrow)
      TextStreamer(stream, encoding, options.mode == TextStreamerOptions::kWrite, options.byteOrderMark != 0);
}

TextStreamer::TextStreamer(IByteStream* stream, uint32_t encoding, bool writing, bool byteOrderMark)
    : stream_(stream), encoding_(encoding), writing_(writing), byteOrderMarkPending_(writing && byteOrderMark) {
  stream_->retain();
}

TextStreamer::~TextStreamer() { stream_->release(); }

bool TextStreamer::isWide() const { return encoding_ == kEncodingUtf16LE || encoding_ == kEncodingUtf16BE; }

char16_t TextStreamer::unitAt(size_t offset) const {
  const auto first = static_cast<unsigned char>(buffer_[offset]);
  if (!isWide()) {
    return first;
  }
  const auto second = static_cast<unsigned char>(buffer_[offset + 1]);
  return encoding_ == kEncodingUtf16BE ? char16_t((first << 8) | second) : char16_t((second << 8) | first);
}

size_t TextStreamer::available() const {
  const size_t bytes = buffer_.size() - position_;
  return bytes - bytes % unitSize();
}

bool TextStreamer::fill() {
  if (exhausted_) {
    return false;
  }
  buffer_.erase(0, position_);
  position_ = 0;
  char chunk[kChunkSize];
  const int got = stream_->read(chunk, kChunkSize);
  // A failing stream ends the text where it failed.
  if (got <= 0 || got > kChunkSize) {
    exhausted_ = true;
    return false;
  }
  buffer_.append(chunk, size_t(got));
  return true;
}

void TextStreamer::readByteOrderMark() {
  if (byteOrderMarkRead_) {
    return;
  }
  byteOrderMarkRead_ = true;
  while (buffer_.size() - position_ < kUtf8Mark.size() && fill()) {
  }
  const std::string_view start = std::string_view(buffer_).substr(position_);
  for (uint32_t encoding : {kEncodingUtf8, kEncodingUtf16LE, kEncodingUtf16BE}) {
    const std::string_view mark = byteOrderMarkOf(encoding);
    if (start.starts_with(mark)) {
      encoding_ = encoding;
      position_ += mark.size();
      return;
    }
  }
}

bool TextStreamer::isEndOfStream() {
  if (writing_) {
    return true;
  }
  readByteOrderMark();
  while (available() == 0 && fill()) {
  }
  return available() == 0;
}

IStringObject* TextStreamer::readLine() {
  if (writing_) {
    return nullptr;
  }
  readByteOrderMark();
  const size_t unit = unitSize();
  // Offset from the read position; no line end lies before it. fill keeps
  // the bytes from the read position, so the offset survives it.
  size_t at = 0;
  for (;;) {
    while (at < available()) {
      const char16_t c = unitAt(position_ + at);
      if (c == u'\n') {
        return takeLine(at, unit);
      }
      if (c == u'\r') {
        // Whether an LF follows is only known once the next unit is in.
        if (at + unit >= available() && fill()) {
          continue;
        }
        const bool pair = at + unit < available() && unitAt(position_ + at + unit) == u'\n';
        return takeLine(at, pair ? 2 * unit : unit);
      }
      at += unit;
    }
    if (!fill()) {
      return available() == 0 ? nullptr : takeLine(available(), 0);
    }
  }
}

IStringObject* TextStreamer::takeLine(size_t count, size_t endLength) {
  std::u16string text = decodeText(encoding_, buffer_.data() + position_, static_cast<int>(count));
  position_ += count + endLength;
  return new (std::nothrow) StringObject(std::move(text));
}

bool TextStreamer::writeText(const IStringObject* text, bool lineEnd) {
  if (!writing_) {
    return false;
  }
  std::string bytes;
  if (byteOrderMarkPending_) {
    bytes.append(byteOrderMarkOf(encoding_));
    byteOrderMarkPending_ = false;
  }
  appendEncoded(bytes, StringObject::textOf(text), encoding_);
  if (lineEnd) {
    appendEncoded(bytes, u"\r\n", encoding_);
  }
  return put(bytes);
}

bool TextStreamer::put(const std::string& bytes) {
  // Streams take int counts; a file stream may also write less than asked.
  size_t done = 0;
  while (done < bytes.size()) {
    const size_t left = bytes.size() - done;
    const int count = left > size_t(kChunkSize) ? kChunkSize : static_cast<int>(left);
    const int written = stream_->write(bytes.data() + done, count);
    if (written <= 0 || written > count) {
      return false;
    }
    done += size_t(written);
  }
  return true;
}

}  // namespace QEL::Text

QEL_EXPORT QEL::ITextStreamer* QELCreateTextStreamer(QEL::IByteStream* stream,
                                                     const QEL::TextStreamerOptions& options) {
  return QEL::Text::TextStreamer::create(stream, options);
}
