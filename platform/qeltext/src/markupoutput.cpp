/*
 * Encodes text as UTF-8, escapes the characters with a meaning in markup, and passes finished
 * pieces to a stream. A Sink must be opened before put succeeds, and holds its reference on the
 * stream until close. After a failed write each later put fails at once, until the sink is closed
 * and opened again.
 */
#include "markupoutput.h"

#include "qel/text.h"

namespace QEL::Text::MarkupOutput {
namespace {

constexpr int kChunkSize = 16 * 1024;

}  // namespace

void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    // Three bytes carry 4, 6 and 6 bits: U+20AC becomes E2 82 AC.
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

void appendUtf8(std::string& out, std::u16string_view text) {
  CodePoints points(text);
  for (char32_t c = 0; points.next(c);) {
    appendUtf8(out, c);
  }
}

bool appendEntity(std::string& out, char32_t c) {
  switch (c) {
    case '&':
      out += "&amp;";
      return true;
    case '<':
      out += "&lt;";
      return true;
    case '>':
      out += "&gt;";
      return true;
    case '"':
      out += "&quot;";
      return true;
    default:
      return false;
  }
}

bool Sink::open(IByteStream* stream, uint32_t encoding, const char* header) {
  if (stream == nullptr || encoding != kEncodingUtf8 || stream_ != nullptr) {
    return false;
  }
  stream->retain();
  stream_ = stream;
  broken_ = false;
  // put needs stream_ set and broken_ cleared, so both come first. On failure close gives the new
  // reference back, while broken_ stays set until the next successful start of open.
  if (put(header) != kResultOk) {
    close();
    return false;
  }
  return true;
}

tresult Sink::put(const std::string& text) {
  if (stream_ == nullptr || broken_) {
    return kResultFailed;
  }
  // Streams take int counts; a file stream may also write less than asked.
  size_t done = 0;
  while (done < text.size()) {
    const size_t left = text.size() - done;
    // Each call offers at most 16 KiB, so the count fits an int whatever the length of the text;
    // 40000 bytes go out as 16384, 16384 and 7232 if the stream takes each in full.
    const int count = left > size_t(kChunkSize) ? kChunkSize : static_cast<int>(left);
    const int written = stream_->write(text.data() + done, count);
    if (written <= 0 || written > count) {
      broken_ = true;
      return kResultFailed;
    }
    done += size_t(written);
  }
  return kResultOk;
}

void Sink::close() {
  if (stream_ != nullptr) {
    stream_->release();
    stream_ = nullptr;
  }
}

}  // namespace QEL::Text::MarkupOutput
