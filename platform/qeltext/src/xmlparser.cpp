#include "xmlparser.h"

#include <new>

#include "xmlparsesession.h"

namespace QEL::Text {

XmlParser* XmlParser::create() {
  return new (std::nothrow) XmlParser();
}

void XmlParser::setContentHandler(IXmlContentHandler* handler) {
  handler_ = handler;
}

// Each parse has its own expat parser, so one object may read any number of
// documents, and a handler may reset this object's handler mid-parse.
tresult XmlParser::parse(IByteStream* stream) {
  XmlParseSession session(handler_, keepWhiteSpace_);
  return session.run(stream);
}

void XmlParser::setOption(int value) {
  keepWhiteSpace_ = value != 0;
}

}  // namespace QEL::Text

// No option is defined yet; the argument is accepted for every value.
QEL_EXPORT QEL::IXmlParser* QELCreateXmlParser(int /*options*/) {
  return QEL::Text::XmlParser::create();
}
