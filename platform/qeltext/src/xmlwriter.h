// The streaming XML writer of the text library: one document at a time,
// indented two spaces per level with one tag per line, in UTF-8.
#pragma once

#include <string>
#include <vector>

#include "markupoutput.h"
#include "qel/refcountedobject.h"
#include "qel/xml.h"

namespace QEL::Text {

class XmlWriter final : public RefCountedObject<IXmlWriter> {
 public:
  // Null when memory runs out.
  static XmlWriter* create();

  // Only 'UTF8' is written. Fails while another document is still open.
  tresult beginDocument(IByteStream* stream, uint32_t encoding) override;
  // Fails while elements are open (the document stays open so that they can
  // still be closed) and after any failed write (the document is given up).
  tresult endDocument() override;
  // Names must be XML names; a second top-level element is refused.
  tresult startElement(const IStringObject* name, const IStringDictionary* attributes) override;
  // Closes the innermost element, whose name must match (null: any name).
  tresult endElement(const IStringObject* name) override;
  tresult emptyElement(const IStringObject* name, const IStringDictionary* attributes,
                       const IStringObject* text) override;
  int countOpenElements() const override;
  // Writes all of the data stream's bytes: a seekable stream is read from
  // its start and left at the position it had, so a stream that was just
  // filled is written whole; any other is read from where it stands. Needs
  // an open element; UTF-16 data must have an even number of bytes.
  tresult cdata(IByteStream* data, uint32_t encoding) override;

 private:
  XmlWriter() = default;
  ~XmlWriter() override;

  bool canWriteElement() const;
  bool appendStartTag(std::string& out, const IStringObject* name, const IStringDictionary* attributes) const;
  void appendIndent(std::string& out) const;
  void endOutput();

  MarkupOutput::Sink output_;
  bool rootClosed_ = false;
  std::vector<std::u16string> open_;
};

}  // namespace QEL::Text
