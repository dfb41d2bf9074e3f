// The XML event parser of the text library, over expat.
#pragma once

#include "qel/refcountedobject.h"
#include "qel/xml.h"

namespace QEL::Text {

class XmlParser final : public RefCountedObject<IXmlParser> {
 public:
  // Null when memory runs out.
  static XmlParser* create();

  void setContentHandler(IXmlContentHandler* handler) override;
  tresult parse(IByteStream* stream) override;
  // 1 (any non-zero value): white-space-only text between tags reaches the
  // handler; 0, the default: it is skipped. Text with anything else in it,
  // and every CDATA section, always arrives whole, white space included.
  void setOption(int value) override;

 private:
  XmlParser() = default;
  ~XmlParser() override = default;

  IXmlContentHandler* handler_ = nullptr;  // not retained
  bool keepWhiteSpace_ = false;
};

}  // namespace QEL::Text
