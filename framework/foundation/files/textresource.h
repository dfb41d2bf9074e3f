// TextResource: a plain text stored as a whole file.
#pragma once

#include "foundation/files/storableobject.h"
#include "foundation/text/string.h"

namespace QEL {

// Stored in its encoding, with a byte-order mark when asked ('UTF8' and
// 'U16L') or always ('U16B'); loading splits the stored text into lines and
// joins them with CR LF.
class TextResource : public StorableObject {
  QEL_DECLARE_CLASS(TextResource)
 public:
  TextResource() = default;
  TextResource(const TextResource& other);

  using StorableObject::load;
  using StorableObject::save;

  const String& getText() const { return text; }
  void setText(const String& newText) { text = newText; }
  uint32_t getEncoding() const { return encoding; }
  void setEncoding(uint32_t newEncoding) { encoding = newEncoding; }
  bool getWriteByteOrderMark() const { return writeByteOrderMark; }
  void setWriteByteOrderMark(bool state) { writeByteOrderMark = state; }
  // Whether a loaded text ends without a line end after its last line.
  bool getNoFinalLineEnd() const { return noFinalLineEnd; }
  void setNoFinalLineEnd(bool state) { noFinalLineEnd = state; }

  // IStorable: the plain-text file type; save writes the text as it is.
  bool getFormat(FileType& format) const override;
  bool save(IByteStream& stream) const override;
  // False only when the stream cannot be read in the encoding.
  bool load(IByteStream& stream) override;

  Object* clone() const override { return new TextResource(*this); }

 protected:
  ~TextResource() override = default;

 private:
  String text;
  uint32_t encoding = kEncodingUtf8;
  bool writeByteOrderMark = false;
  bool noFinalLineEnd = true;
};

}  // namespace QEL
