// JSON and UBJSON: event parsers and streaming writers of the text library.
//
// Values travel as variant records: integers (type 1), doubles (type 2),
// texts (type 3) and the empty value (type 0) for null. true and false are
// read as the integers 1 and 0. A parser reports integers and doubles as
// such, so a document written and read back keeps its number types.
#pragma once

#include "qel/bytestream.h"
#include "qel/text.h"
#include "qel/variantrecord.h"

namespace QEL {

// Receives the events of a parse in document order; false stops the parse.
// Keys are those of object members; inside arrays and at the top level the
// key is empty. A value's key that is well-formed UTF-8 without a zero byte
// comes as text (7); other keys come as string objects (8).
class IParseHandler : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0x742FEA4B, 0xA666, 0x47CF, 0xA693, 0x1CAA595A8DBC);

  virtual bool beginObject(const IStringObject* key) = 0;                   // 3
  virtual bool endObject() = 0;                                             // 4
  virtual bool beginArray(const IStringObject* key) = 0;                    // 5
  virtual bool endArray() = 0;                                              // 6
  virtual bool value(const char* key, const VariantRecord& value) = 0;      // 7: UTF-8 key
  virtual bool value(const IStringObject* key, const VariantRecord& value) = 0;  // 8

 protected:
  ~IParseHandler() = default;
};

// Writes a document event by event. Keys are ignored where JSON has none
// (array elements, the top level); a null key counts as empty.
class IDocumentWriter : public IUnknown {
 public:
  virtual bool beginObject(const IStringObject* key, IUnknown* node) = 0;   // 3
  virtual bool endObject(const IStringObject* key) = 0;                     // 4
  virtual bool beginArray(const IStringObject* key, IUnknown* queue) = 0;   // 5
  virtual bool endArray(const IStringObject* key) = 0;                      // 6
  virtual bool value(const IStringObject* key, const VariantRecord& value) = 0;  // 8

 protected:
  ~IDocumentWriter() = default;
};

}  // namespace QEL

// 0 when the whole stream was a well-formed document and the handler never
// stopped; an error result otherwise (the events before the error were delivered).
// A document is refused past 512 levels of nesting or past 2 Mi events
// (values and container starts); a UBJSON count that would pass the events
// left is refused before its first element.
QEL_EXPORT QEL::tresult QELJsonParse(QEL::IByteStream* stream, QEL::IParseHandler* handler);
QEL_EXPORT QEL::tresult QELUBJsonParse(QEL::IByteStream* stream, QEL::IParseHandler* handler);
// The same for size bytes of a document in memory, read in place.
QEL_EXPORT QEL::tresult QELJsonParseBytes(const void* bytes, int size, QEL::IParseHandler* handler);
QEL_EXPORT QEL::tresult QELUBJsonParseBytes(const void* bytes, int size, QEL::IParseHandler* handler);

// New writers (one reference). JSON option 1: indented output. UBJSON option 2:
// reserved by the archive flags; any option value is accepted.
QEL_EXPORT QEL::IDocumentWriter* QELJsonStringify(QEL::IByteStream* stream, int options);
QEL_EXPORT QEL::IDocumentWriter* QELUBJsonWrite(QEL::IByteStream* stream, int options);
