#include "xmlparsesession.h"

#include <cstring>

#include "encodings.h"
#include "stringobject.h"
#include "xmlattributelist.h"
#include "qel/text.h"

namespace QEL::Text {
namespace {

constexpr int kChunkSize = 16 * 1024;
// expat scans a token that a chunk cuts off again from its start when the
// next chunk comes, so a start tag far longer than one chunk (an element
// with thousands of attributes) cost time growing with its square. A chunk
// that brought no event at all lies inside such a token, and the next read
// asks for twice as much, up to this size: a long token is then scanned a
// few times over, not once per 16 KB. Chunks that bring events keep their
// size, so expat's buffer is not made anew for every read of a large
// document.
constexpr int kLargestChunk = 4 * 1024 * 1024;
// A long run of text reaches the handler in pieces of about this size
// rather than being held until its end.
constexpr size_t kPieceSize = 64 * 1024;

bool isWhiteSpace(const std::string& text) {
  for (const char c : text) {
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') {
      return false;
    }
  }
  return true;
}

// A new string object of zero-terminated UTF-8 text; release it after use.
IStringObject* makeString(const char* utf8) {
  return new StringObject(decodeText(kEncodingUtf8, utf8, static_cast<int>(std::strlen(utf8))));
}

XmlParseSession& sessionOf(void* self) {
  return *static_cast<XmlParseSession*>(self);
}

}  // namespace

XmlParseSession::XmlParseSession(IXmlContentHandler* handler, bool keepWhiteSpace)
    : parser_(nullptr), handler_(handler), keepWhiteSpace_(keepWhiteSpace) {}

XmlParseSession::~XmlParseSession() {
  if (parser_ != nullptr) {
    XML_ParserFree(parser_);
  }
  if (attributes_ != nullptr) {
    attributes_->release();
  }
  if (textHandler_ != nullptr) {
    textHandler_->release();
  }
}

tresult XmlParseSession::run(IByteStream* stream) {
  if (stream == nullptr) {
    return kResultFailed;
  }
  // No encoding is forced, so a document declaring another one (or starting
  // with a UTF-16 byte order mark) is read as it says; expat reports UTF-8.
  // No namespace processing: callers see prefixed names such as "x:id".
  // expat's own tables live in the framework heap too: a tag with thousands
  // of attributes makes as many small blocks, which the C library heap
  // merged into its free lists after every load only to split them again.
  static const XML_Memory_Handling_Suite kFrameworkHeap{core_malloc, core_realloc, core_free};
  parser_ = XML_ParserCreate_MM(nullptr, &kFrameworkHeap, nullptr);
  if (parser_ == nullptr) {
    return kResultFailed;
  }
  XML_SetUserData(parser_, this);
  XML_SetElementHandler(parser_, onStartElement, onEndElement);
  XML_SetCharacterDataHandler(parser_, onCharacters);
  XML_SetCdataSectionHandler(parser_, onStartCData, onEndCData);
  XML_SetProcessingInstructionHandler(parser_, onProcessingInstruction);
  XML_SetEntityDeclHandler(parser_, onEntityDeclaration);
  // Never read an external DTD or parameter entity. With no external entity
  // handler set expat loads nothing from outside in any case; this keeps it
  // so whatever its defaults become.
  XML_SetParamEntityParsing(parser_, XML_PARAM_ENTITY_PARSING_NEVER);

  if (handler_ != nullptr) {
    void* textHandler = nullptr;
    if (handler_->queryInterface(IXmlUtf8ContentHandler::iid, &textHandler) == kResultOk && textHandler != nullptr) {
      textHandler_ = static_cast<IXmlUtf8ContentHandler*>(textHandler);
    }
    check(handler_->startDocument());
    if (stopped_) {
      return kResultFalse;
    }
  }
  int chunk = kChunkSize;
  for (;;) {
    void* buffer = XML_GetBuffer(parser_, chunk);
    if (buffer == nullptr) {
      return kResultFailed;
    }
    const int got = stream->read(buffer, chunk);
    if (got < 0 || got > chunk) {
      return kResultFailed;
    }
    const bool last = got == 0;
    events_ = 0;
    const XML_Status status = XML_ParseBuffer(parser_, got, last ? XML_TRUE : XML_FALSE);
    if (events_ == 0 && got == chunk && chunk < kLargestChunk) {
      chunk *= 2;
    }
    if (stopped_) {
      return kResultFalse;
    }
    if (status != XML_STATUS_OK || refused_) {
      return kResultFailed;
    }
    if (last) {
      break;
    }
  }
  if (handler_ != nullptr) {
    check(handler_->endDocument());
  }
  return stopped_ ? kResultFalse : kResultOk;
}

void XmlParseSession::check(int answer) {
  if (answer != 0 && !stopped_) {
    stopped_ = true;
    if (parser_ != nullptr) {
      XML_StopParser(parser_, XML_FALSE);
    }
  }
}

void XmlParseSession::flushText() {
  if (text_.empty()) {
    return;
  }
  if (!active()) {
    text_.clear();
    return;
  }
  if (!inCData_ && !keepWhiteSpace_ && isWhiteSpace(text_)) {
    text_.clear();
    return;
  }
  const std::u16string text = decodeText(kEncodingUtf8, text_.data(), static_cast<int>(text_.size()));
  text_.clear();
  if (handler_ != nullptr) {
    check(handler_->characters(text.data(), static_cast<int>(text.size()), inCData_));
  }
}

void XMLCALL XmlParseSession::onStartElement(void* self, const XML_Char* name, const XML_Char** attributes) {
  XmlParseSession& session = sessionOf(self);
  ++session.events_;
  session.flushText();
  if (!session.active() || session.handler_ == nullptr) {
    return;
  }
  if (session.attributes_ == nullptr) {
    session.attributes_ = XmlAttributeList::create();
    if (session.attributes_ == nullptr) {
      session.check(1);
      return;
    }
  }
  XmlAttributeList& list = *session.attributes_;
  list.point(attributes);
  if (session.textHandler_ != nullptr) {
    session.check(session.textHandler_->startElementText(name, list));
  } else {
    IStringObject* element = makeString(name);
    session.check(session.handler_->startElement(element, list));
    element->release();
  }
  // A handler that kept the list gets its own copy of expat's texts, and
  // the next tag a list of its own.
  if (list.wasRetained()) {
    list.keepTexts();
    session.attributes_ = nullptr;
    list.release();
  } else {
    list.clear();
  }
}

void XMLCALL XmlParseSession::onEndElement(void* self, const XML_Char* name) {
  XmlParseSession& session = sessionOf(self);
  ++session.events_;
  session.flushText();
  if (!session.active() || session.handler_ == nullptr) {
    return;
  }
  if (session.textHandler_ != nullptr) {
    session.check(session.textHandler_->endElementText(name));
    return;
  }
  IStringObject* element = makeString(name);
  session.check(session.handler_->endElement(element));
  element->release();
}

void XMLCALL XmlParseSession::onCharacters(void* self, const XML_Char* text, int length) {
  XmlParseSession& session = sessionOf(self);
  ++session.events_;
  if (!session.active() || length <= 0) {
    return;
  }
  session.text_.append(text, size_t(length));
  // expat never splits a character across calls, so a piece can end here.
  if (session.text_.size() >= kPieceSize && (session.inCData_ || !isWhiteSpace(session.text_))) {
    session.flushText();
  }
}

void XMLCALL XmlParseSession::onStartCData(void* self) {
  XmlParseSession& session = sessionOf(self);
  ++session.events_;
  session.flushText();
  session.inCData_ = true;
}

void XMLCALL XmlParseSession::onEndCData(void* self) {
  XmlParseSession& session = sessionOf(self);
  ++session.events_;
  session.flushText();
  session.inCData_ = false;
}

void XMLCALL XmlParseSession::onProcessingInstruction(void* self, const XML_Char* target, const XML_Char* data) {
  XmlParseSession& session = sessionOf(self);
  ++session.events_;
  session.flushText();
  if (!session.active() || session.handler_ == nullptr) {
    return;
  }
  IStringObject* targetText = makeString(target);
  IStringObject* dataText = makeString(data != nullptr ? data : "");
  session.check(session.handler_->processingInstruction(targetText, dataText));
  targetText->release();
  dataText->release();
}

// Documents of this system never declare entities. Refusing every
// declaration shuts out entity expansion bombs and references to outside
// files alike, whatever the parser's own limits are.
void XMLCALL XmlParseSession::onEntityDeclaration(void* self, const XML_Char* /*name*/, int /*isParameterEntity*/,
                                                  const XML_Char* /*value*/, int /*valueLength*/,
                                                  const XML_Char* /*base*/, const XML_Char* /*systemId*/,
                                                  const XML_Char* /*publicId*/, const XML_Char* /*notationName*/) {
  XmlParseSession& session = sessionOf(self);
  session.refused_ = true;
  XML_StopParser(session.parser_, XML_FALSE);
}

}  // namespace QEL::Text
