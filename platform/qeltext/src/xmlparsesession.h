// One run of the XML parser over a stream: owns the expat parser and turns
// its callbacks into the content handler's events.
#pragma once

#include <expat.h>

#include <string>

#include "qel/xml.h"

namespace QEL::Text {

class XmlAttributeList;

class XmlParseSession {
 public:
  // handler may be null: the document is then only checked.
  XmlParseSession(IXmlContentHandler* handler, bool keepWhiteSpace);
  ~XmlParseSession();
  XmlParseSession(const XmlParseSession&) = delete;
  XmlParseSession& operator=(const XmlParseSession&) = delete;

  // kResultOk for a well-formed document that the handler let through to
  // the end; kResultFalse when the handler stopped it; kResultFailed for a
  // malformed or truncated document, a refused one or a failing stream.
  tresult run(IByteStream* stream);

 private:
  static void XMLCALL onStartElement(void* self, const XML_Char* name, const XML_Char** attributes);
  static void XMLCALL onEndElement(void* self, const XML_Char* name);
  static void XMLCALL onCharacters(void* self, const XML_Char* text, int length);
  static void XMLCALL onStartCData(void* self);
  static void XMLCALL onEndCData(void* self);
  static void XMLCALL onProcessingInstruction(void* self, const XML_Char* target, const XML_Char* data);
  static void XMLCALL onEntityDeclaration(void* self, const XML_Char* name, int isParameterEntity,
                                          const XML_Char* value, int valueLength, const XML_Char* base,
                                          const XML_Char* systemId, const XML_Char* publicId,
                                          const XML_Char* notationName);

  // Whether events still go to the handler.
  bool active() const { return !stopped_ && !refused_; }
  // Ends the parse when the handler answered non-zero.
  void check(int answer);
  // Hands the character data gathered so far to the handler.
  void flushText();

  XML_Parser parser_;
  IXmlContentHandler* handler_;
  // The handler's UTF-8 interface when it has one (one reference).
  IXmlUtf8ContentHandler* textHandler_ = nullptr;
  // Reused from tag to tag while no handler keeps it (one reference).
  XmlAttributeList* attributes_ = nullptr;
  const bool keepWhiteSpace_;
  bool stopped_ = false;
  bool refused_ = false;
  bool inCData_ = false;
  // Events expat reported during the current chunk.
  int events_ = 0;
  // expat splits text at line ends and buffer edges; the run is gathered so
  // that a white-space test sees all of it, in UTF-8 as expat gives it.
  std::string text_;
};

}  // namespace QEL::Text
