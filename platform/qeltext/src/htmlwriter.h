// The HTML text writer of the text library: one document at a time, one
// element per line, in UTF-8.
#pragma once

#include <string>
#include <vector>

#include "markupoutput.h"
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
  void endOutput();

  MarkupOutput::Sink output_;
  bool headWritten_ = false;
  HtmlWriterContent* content_ = nullptr;  // one reference while open
  std::u16string styleSheet_;
  std::vector<std::u16string> open_;
};

}  // namespace QEL::Text
