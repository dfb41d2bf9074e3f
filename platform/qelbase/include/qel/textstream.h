// Text over byte streams (qeltext): the line reader and writer that handles
// encodings and byte-order marks, and the HTML text writer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qel/bytestream.h"
#include "qel/text.h"

namespace QEL {

// What QELCreateTextStreamer is asked for.
struct TextStreamerOptions {
  static constexpr int32_t kRead = 0;
  static constexpr int32_t kWrite = 1;

  // 'UTF8', 'U16L', 'U16B' or 'ASCI' (read as Latin-1, written as ASCII);
  // 0 stands for 'UTF8'. When reading, a byte-order mark at the start of the
  // stream names the encoding instead.
  uint32_t encoding = 0;
  int32_t mode = kRead;
  // Writing: non-zero puts the encoding's byte-order mark in front of the
  // first text written ('UTF8', 'U16L' and 'U16B' have one, 'ASCI' none).
  int32_t byteOrderMark = 0;
};
static_assert(sizeof(TextStreamerOptions) == 12);
static_assert(offsetof(TextStreamerOptions, byteOrderMark) == 8);

// Reads a stream line by line, or writes text to it. Lines end at CR LF, CR
// or LF; the line end is not part of the line. Written line ends are CR LF.
class ITextStreamer : public IUnknown {
 public:
  // 5: no line is left to read (always so for a writing streamer).
  virtual bool isEndOfStream() = 0;
  // 7: a new string object (one reference) with the next line; null at the
  // end of the stream and for a writing streamer.
  virtual IStringObject* readLine() = 0;
  // 9: writes the text (null reads as empty), followed by a line end when
  // asked; false when the stream took less than all of it, and always for a
  // reading streamer.
  virtual bool writeText(const IStringObject* text, bool lineEnd) = 0;

 protected:
  ~ITextStreamer() = default;
};

// The HTML text writer: its class, which is also the identifier of its interface.
constexpr UID kHtmlWriterClassUID = makeUID(0x42DD4092, 0xAC3B, 0x4FF5, 0x9C8B, 0x205C6EBCF418);

class IHtmlTable;

// Kinds of HtmlElement.
namespace HtmlElementKind {
constexpr int32_t kText = 0;       // the text, in the flow
constexpr int32_t kLineBreak = 1;  // a line break; text is not used
constexpr int32_t kHeading = 2;    // a heading of the level with the text
constexpr int32_t kTable = 11;     // the table; text is not used
}  // namespace HtmlElementKind

// One piece of content, turned into markup by the HTML writer's content.
struct HtmlElement {
  int32_t kind = HtmlElementKind::kText;
  const IStringObject* text = nullptr;  // null reads as empty
  // 1: text is plain text and is escaped; 0: text is markup (from the
  // content's createMarkup) and is written as it is.
  int32_t plainText = 0;
  int32_t level = 0;            // heading: 1 to 6
  IHtmlTable* table = nullptr;  // table: the table to write (not retained)
};
static_assert(sizeof(HtmlElement) == 32);
static_assert(offsetof(HtmlElement, plainText) == 16);
static_assert(offsetof(HtmlElement, table) == 24);

// A table of fixed size whose cells are empty until set.
class IHtmlTable : public IUnknown {
 public:
  // 3: the cell's content becomes the element's markup (replacing what it
  // had); fails outside the table and for an element the content refuses.
  virtual tresult setCell(int row, int column, const HtmlElement& element) = 0;

 protected:
  ~IHtmlTable() = default;
};

// Content that a caller builds between IHtmlWriter::openContent and
// closeContent. A failing operation leaves the content as it was.
class IHtmlContent : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0xE1AC3603, 0x25BC, 0x4BC6, 0xB304, 0xB09FD21C6FC5);

  // 3: appends the element's markup. Refused: an unknown kind, a heading
  // level outside 1 to 6, a table element without a table of this library.
  virtual tresult appendElement(const HtmlElement& element) = 0;
  // 4: a new string object (one reference) with the element's markup, or
  // null for an element that appendElement refuses.
  virtual IStringObject* createMarkup(const HtmlElement& element) = 0;
  // 5: a new table (one reference) with every cell empty; null for a
  // negative row count, fewer than one column or more than 100000 cells.
  virtual IHtmlTable* createTable(int rows, int columns) = 0;

 protected:
  ~IHtmlContent() = default;
};

// Writes one HTML document at a time, one element per line, in UTF-8. Order
// of a document: beginDocument, setStyleSheet, startElement("html"),
// writeTitle (the head with the title and the style sheet),
// startElement("body"), content, endElement for both, endDocument.
class IHtmlWriter : public IUnknown {
 public:
  static constexpr UID iid = kHtmlWriterClassUID;

  // 4: only 'UTF8' is written; fails while another document is open.
  virtual tresult beginDocument(IByteStream* stream, uint32_t encoding) = 0;
  // 5: fails while elements or content are open (the document stays open so
  // they can still be closed) and after any failed write (the document is
  // given up).
  virtual tresult endDocument() = 0;
  // 7: writes the content made by openContent and ends it. flags: none are
  // defined; pass 0.
  virtual tresult closeContent(IHtmlContent* content, int flags) = 0;
  // 12: options: 0, the only layout there is; other values are refused.
  virtual tresult setFormatOptions(int options) = 0;
  // 13 and 14: names of ASCII letters and digits, starting with a letter.
  // endElement closes the innermost element, whose name must match (null:
  // any name).
  virtual tresult startElement(const IStringObject* name) = 0;
  virtual tresult endElement(const IStringObject* name) = 0;
  // 20: a new content (one reference, and the writer keeps one until
  // closeContent); null without an open element or while another content is open.
  virtual IHtmlContent* openContent() = 0;
  // 22: the text of the head's style element. Refused once the head is
  // written, and for a text holding "</", which would end the element early.
  virtual tresult setStyleSheet(const IStringObject* styleSheet) = 0;
  // 23: the head: character set, the title (escaped) and the style sheet
  // when there is one. Once per document, inside an open element.
  virtual tresult writeTitle(const IStringObject* title) = 0;

 protected:
  ~IHtmlWriter() = default;
};

}  // namespace QEL

// A new streamer over the stream (retained; one reference), or null for a
// null stream, an unknown encoding or mode.
QEL_EXPORT QEL::ITextStreamer* QELCreateTextStreamer(QEL::IByteStream* stream,
                                                     const QEL::TextStreamerOptions& options);
// A new text writer of the class (one reference), or null for an unknown class.
QEL_EXPORT QEL::IUnknown* QELCreateTextWriter(const QEL::UID& classId);
