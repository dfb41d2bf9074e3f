// The HTML text writer of the text library: one document at a time, one
// element per line, in UTF-8.
#pragma once

#include <string>
#include <vector>

#include "qel/refcountedobject.h"
#include "qel/textstream.h"

namespace QEL::Text {

class HtmlWriterContent;

class HtmlWriter final : public RefCountedObject<IHtmlWriter> {
 public:
  // Null without memory.
  static HtmlWriter* create();

  tresult beginDocument(IByteStream* stream, uint32_t encoding) override;
  tresult endDocument() override;
  tresult closeContent(IHtmlContent* content, int flags) override;
  tresult setFormatOptions(int options) override;
  tresult startElement(const IStringObject* name) override;
  tresult endElement(const IStringObject* name) override;
  IHtmlContent* openContent() override;
  tresult setStyleSheet(const IStringObject* styleSheet) override;
  tresult writeTitle(const IStringObject* title) override;

 private:
  HtmlWriter() = default;
  ~HtmlWriter() override;

  // A document is open, no write failed and no content is open: elements
  // and the head may be written.
  bool canWrite() const;
  // Writes all of text, or marks the document broken.
  tresult put(const std::string& text);
  void endOutput();

  IByteStream* stream_ = nullptr;  // one reference while a document is open
  bool broken_ = false;            // a write failed
  bool headWritten_ = false;
  HtmlWriterContent* content_ = nullptr;  // one reference while open
  std::u16string styleSheet_;
  std::vector<std::u16string> open_;
};

}  // namespace QEL::Text
