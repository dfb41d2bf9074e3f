// What the XML and HTML writers share on the way out: walking UTF-16 text by
// code points, encoding it as UTF-8, and handing markup to the stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "qel/bytestream.h"

namespace QEL::Text::MarkupOutput {

inline constexpr char32_t kReplacement = 0xFFFD;

// Walks UTF-16 text by code points; an unpaired surrogate reads as U+FFFD.
class CodePoints {
 public:
  explicit CodePoints(std::u16string_view text) : text_(text) {}

  bool next(char32_t& value) {
    if (at_ >= text_.size()) {
      return false;
    }
    const char16_t unit = text_[at_++];
    if (unit >= 0xD800 && unit <= 0xDBFF && at_ < text_.size() && text_[at_] >= 0xDC00 &&
        text_[at_] <= 0xDFFF) {
      value = 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(text_[at_++]) - 0xDC00);
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      value = kReplacement;
    } else {
      value = unit;
    }
    return true;
  }

 private:
  std::u16string_view text_;
  size_t at_ = 0;
};

// Appends one code point as UTF-8.
void appendUtf8(std::string& out, char32_t c);

// Appends text as UTF-8 as it is (unpaired surrogates become U+FFFD).
void appendUtf8(std::string& out, std::u16string_view text);

// Appends the entity reference for '&', '<', '>' and '"', the characters
// both markups give a meaning; false, out unchanged, for any other.
bool appendEntity(std::string& out, char32_t c);

// The stream a writer's document goes to, held from the header on. A failed
// write gives the document up: nothing more is written to it.
class Sink {
 public:
  Sink() = default;
  Sink(const Sink&) = delete;
  Sink& operator=(const Sink&) = delete;
  ~Sink() { close(); }

  // Takes a reference on the stream and writes the header. Holds nothing and
  // fails for a missing stream, an encoding other than UTF-8, while a
  // document is still open, and when the header cannot be written.
  bool open(IByteStream* stream, uint32_t encoding, const char* header);
  bool isOpen() const { return stream_ != nullptr; }
  // A write failed since the document was opened.
  bool isBroken() const { return broken_; }
  // Writes all of text, or marks the document broken.
  tresult put(const std::string& text);
  // Gives the stream's reference back.
  void close();

 private:
  IByteStream* stream_ = nullptr;
  bool broken_ = false;
};

}  // namespace QEL::Text::MarkupOutput
