// The text streamer of the text library: lines in and text out over a byte
// stream, in UTF-8, UTF-16 (either byte order) or 8-bit text.
#pragma once

#include <cstddef>
#include <string>

#include "qel/refcountedobject.h"
#include "qel/textstream.h"

namespace QEL::Text {

class TextStreamer final : public RefCountedObject<ITextStreamer> {
 public:
  // Null for a null stream, an encoding or mode the streamer does not know,
  // or without memory.
  static TextStreamer* create(IByteStream* stream, const TextStreamerOptions& options);

  bool isEndOfStream() override;
  IStringObject* readLine() override;
  bool writeText(const IStringObject* text, bool lineEnd) override;

 private:
  TextStreamer(IByteStream* stream, uint32_t encoding, bool writing, bool byteOrderMark);
  ~TextStreamer() override;

  bool isWide() const;
  size_t unitSize() const { return isWide() ? 2 : 1; }
  // The code unit at the byte offset (a whole unit must lie there).
  char16_t unitAt(size_t offset) const;
  // Bytes read but not yet handed out, counted in whole units.
  size_t available() const;
  // Appends the stream's next bytes to the buffer, dropping the bytes
  // already handed out first; false once the stream has no more.
  bool fill();
  // Done once before the first line: a byte-order mark names the encoding.
  void readByteOrderMark();
  // The bytes from the read position, count of them, as a new string object;
  // the read position moves past them and the line end of endLength bytes.
  IStringObject* takeLine(size_t count, size_t endLength);
  bool put(const std::string& bytes);

  IByteStream* stream_;  // one reference
  uint32_t encoding_;
  const bool writing_;
  bool byteOrderMarkPending_;  // writing: still to be put before the first text
  bool byteOrderMarkRead_ = false;
  bool exhausted_ = false;  // reading: the stream gave its last byte
  std::string buffer_;
  size_t position_ = 0;  // reading: the first byte not handed out
};

}  // namespace QEL::Text
