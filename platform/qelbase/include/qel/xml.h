// XML: an event parser and a streaming writer of the text library.
#pragma once

#include "qel/bytestream.h"
#include "qel/textvalues.h"

namespace QEL {

// The attributes of one start tag.
class IXmlAttributeList : public IUnknown {
 public:
  virtual int count() const = 0;                                           // 5
  virtual const IStringObject* nameAt(int index) const = 0;                // 6: null out of range
  virtual const IStringObject* valueAt(int index) const = 0;               // 7: null out of range
  virtual const IStringObject* valueOf(const IStringObject* name) const = 0;  // 8: the empty string when absent
  // 9, 10: the name or value as the parser read it, zero-terminated UTF-8
  // (entities resolved); null out of range. Valid until the handler call
  // that received the list returns. Reading these makes no string objects.
  virtual const char* nameTextAt(int index) const = 0;
  virtual const char* valueTextAt(int index) const = 0;

 protected:
  ~IXmlAttributeList() = default;
};

// Receives the events of a parse; a non-zero answer stops the parse.
class IXmlContentHandler : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0x9982803E, 0x592B, 0x480B, 0x9AC4, 0x4F04C908F46E);

  virtual int startElement(const IStringObject* name, const IXmlAttributeList& attributes) = 0;  // 3
  virtual int endElement(const IStringObject* name) = 0;                                        // 4
  // 5: character data in pieces; CDATA sections are flagged.
  virtual int characters(const char16_t* text, int count, bool isCData) = 0;
  virtual int processingInstruction(const IStringObject* target, const IStringObject* data) = 0;  // 6
  virtual int startDocument() = 0;  // 7
  virtual int endDocument() = 0;    // 8

 protected:
  ~IXmlContentHandler() = default;
};

// A content handler that reads element names as UTF-8 answers this
// interface too; the parser then calls these in place of startElement and
// endElement and makes no string object for the names. The name is
// zero-terminated UTF-8, valid until the call returns.
class IXmlUtf8ContentHandler : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0x5B1C7A42, 0x0E6D, 0x4F3A, 0x8D21, 0x6C94E2B7A013);

  virtual int startElementText(const char* name, const IXmlAttributeList& attributes) = 0;  // 3
  virtual int endElementText(const char* name) = 0;                                        // 4

 protected:
  ~IXmlUtf8ContentHandler() = default;
};

class IXmlParser : public IUnknown {
 public:
  virtual void setContentHandler(IXmlContentHandler* handler) = 0;  // 3: not retained
  // 4: 0 when the document was well formed and no handler stopped it.
  virtual tresult parse(IByteStream* stream) = 0;
  virtual void setOption(int value) = 0;  // 10: 1 keeps white space between elements

 protected:
  ~IXmlParser() = default;
};

class IXmlWriter : public IUnknown {
 public:
  virtual tresult beginDocument(IByteStream* stream, uint32_t encoding) = 0;  // 4
  virtual tresult endDocument() = 0;                                         // 5
  virtual tresult startElement(const IStringObject* name, const IStringDictionary* attributes) = 0;  // 13
  virtual tresult endElement(const IStringObject* name) = 0;                                        // 14
  // 15: an element without children; text (may be empty) is its content.
  virtual tresult emptyElement(const IStringObject* name, const IStringDictionary* attributes,
                               const IStringObject* text) = 0;
  virtual int countOpenElements() const = 0;  // 19: 0 while no element is open
  // 20: the stream's bytes as a CDATA section: encoding kEncodingUtf8 when they are
  // UTF-8, 0 when they are UTF-16 code units in machine order. "]]>" inside is
  // split across sections. All bytes are written: a seekable stream is read
  // from its start and keeps its position.
  virtual tresult cdata(IByteStream* data, uint32_t encoding) = 0;

 protected:
  ~IXmlWriter() = default;
};

// Kinds of QELIsXmlText.
constexpr int kXmlName = 0;  // an element or attribute name
constexpr int kXmlText = 1;  // attribute or element content

}  // namespace QEL

QEL_EXPORT QEL::IXmlParser* QELCreateXmlParser(int options);
QEL_EXPORT QEL::IXmlWriter* QELCreateXmlWriter();
// Whether the writer can write the text as a name (kXmlName) or as content
// that reads back unchanged (kXmlText: no character XML 1.0 cannot carry).
// The writer itself refuses bad names and replaces such characters; callers
// that must report which entry is at fault ask first.
QEL_EXPORT bool QELIsXmlText(const QEL::IStringObject* text, int kind);
