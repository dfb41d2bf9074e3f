/*
 * Moves a text between memory and a byte stream through a streamer made for each call and released
 * before it returns. The streamer does the encoding, so an encoding it cannot handle makes save
 * and load fail. save writes the held text unchanged, while load rebuilds it line by line.
 */
#include "foundation/files/textresource.h"

#include "foundation/text/lineends.h"
#include "foundation/urls/urlfiletype.h"
#include "qel/filetypes.h"
#include "qel/textstream.h"

namespace QEL {

QEL_DEFINE_CLASS(TextResource, StorableObject, nullptr);

TextResource::TextResource(const TextResource& other)
    : StorableObject(other),
      text(other.text),
      encoding(other.encoding),
      writeByteOrderMark(other.writeByteOrderMark),
      noFinalLineEnd(other.noFinalLineEnd) {}

bool TextResource::getFormat(FileType& format) const {
  const FileTypeRecord* record = QELGetFileTypeRegistry()->getFileTypeOfKind(FileTypeKind::kText);
  if (record == nullptr) {
    format.clear();
    return false;
  }
  format = FileType(*record);
  return true;
}

bool TextResource::save(IByteStream& stream) const {
  // Only 'UTF8' and 'U16L' may be stored without a mark: every other
  // encoding asks for one (the streamer writes none where there is none).
  const bool optionalMark = encoding == kEncodingUtf8 || encoding == kEncodingUtf16LE;
  // With the flag false, UTF-8 passes 0 for the mark and UTF-16 BE passes 1.
  const TextStreamerOptions options{encoding, TextStreamerOptions::kWrite, optionalMark ? int32_t(writeByteOrderMark) : 1};
  ITextStreamer* writer = QELCreateTextStreamer(&stream, options);
  if (writer == nullptr) {
    return false;
  }
  const bool written = writer->writeText(text.object(), false);
  writer->release();
  return written;
}

bool TextResource::load(IByteStream& stream) {
  // Clearing comes before the reader is made, so a failed load leaves an empty text and not the
  // old one.
  text.clear();
  ITextStreamer* reader = QELCreateTextStreamer(&stream, TextStreamerOptions{encoding, TextStreamerOptions::kRead, 0});
  if (reader == nullptr) {
    return false;
  }
  const String& lineEnd = lineEndStrings();
  while (IStringObject* line = reader->readLine()) {
    text.append(String::takeOver(line));
    // The end is tested after the line was read, so it is already true for the last one: "a\nb"
    // gets CR LF after a and none after b.
    if (!noFinalLineEnd || !reader->isEndOfStream()) {
      text.append(lineEnd);
    }
  }
  reader->release();
  return true;
}

}  // namespace QEL
