/*
 * Renders a titled HTML document with a fixed style sheet through a text writer, taking the body
 * from the caller's content writer. Both public functions first check the Url's file type, then
 * share writeDocument, which only needs a byte stream to write to. writeHtmlFile gives it the
 * stream of the freshly created file; updateHtmlFile gives it a memory stream, compares the bytes
 * with the file and writes only when they differ.
 */
#include "foundation/files/htmlfile.h"

#include <cstring>
#include <vector>

#include "foundation/storage/memorystreamobject.h"
#include "foundation/urls/urlfiletype.h"
#include "qel/filesystem.h"
#include "qel/filetypes.h"
#include "qel/textstream.h"

namespace QEL {

namespace {

const String& styleSheet() {
  // Made once, from any thread, and kept until the process ends.
  static const String* const sheet = new String(
      "body { color: #313131; font: 8pt \"Lucida Grande\", Lucida, Verdana, sans-serif; }"
      "td { font: 8pt \"Lucida Grande\", Lucida, Verdana, sans-serif; width: 200px; vertical-align: top; "
      "border-bottom: 1px solid #e9ebeb; }"
      "h2 { font: bold 10pt \"Lucida Grande\", Lucida, Verdana, sans-serif; margin-bottom: 4; }",
      kEncodingAscii);
  return *sheet;
}

// Maps 'A' to 'Z' only and passes every other character through, so the comparison does not depend
// on a locale.
char16_t lowerAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c; }

// Walks b to its terminator, then demands that a ends there too. Against "html", "HTML" is equal,
// "htm" fails at index 3 because a has run out, and "htmlx" passes the loop but fails the final
// length check (4 against 5).
bool equalIgnoringAsciiCase(const String& a, const char* b) {
  const char16_t* chars = a.characters();
  int at = 0;
  for (; b[at] != '\0'; ++at) {
    // The length test has to come first, as it guards the read of chars[at]. The cast through
    // unsigned char keeps a byte above 0x7F from being sign-extended.
    if (at >= a.length() || lowerAscii(chars[at]) != lowerAscii(char16_t(static_cast<unsigned char>(b[at])))) {
      return false;
    }
  }
  return at == a.length();
}

// A registered type with an empty extension is refused, since it would otherwise equal a Url that
// has no extension at all.
bool hasHtmlFileType(const IUrl& url) {
  const FileTypeRecord* html = QELGetFileTypeRegistry()->getFileTypeOfKind(FileTypeKind::kHtml);
  return html != nullptr && html->extension[0] != '\0' &&
         equalIgnoringAsciiCase(url.getFileType().extension, html->extension);
}

// The writer obtained from the query carries its own reference, so the one from creation is given
// up here. The caller releases the result, which may be null.
IHtmlWriter* createHtmlWriter() {
  IUnknown* created = QELCreateTextWriter(kHtmlWriterClassUID);
  IHtmlWriter* writer = nullptr;
  queryInterfaceOf(created, &writer);
  if (created != nullptr) {
    created->release();
  }
  return writer;
}

// Elements are closed in the reverse order of their opening, and the title goes in before the body
// starts. The result rests on beginDocument and endDocument.
bool writeDocument(IHtmlWriter& writer, IByteStream& stream, const String& title, const Variant& data,
                   IHtmlFileContent& contentWriter) {
  writer.setFormatOptions(0);
  if (writer.beginDocument(&stream, kEncodingUtf8) != kResultOk) {
    return false;
  }
  const String html = String::constant("html");
  const String body = String::constant("body");
  writer.setStyleSheet(styleSheet().object());
  writer.startElement(html.object());
  writer.writeTitle(title.object());
  writer.startElement(body.object());
  {
    IHtmlContent* content = writer.openContent();
    // From here the code counts on pair to keep the content alive until closeContent, because the
    // reference from openContent is released right away.
    StringObjectPair pair(String(), content);
    if (content != nullptr) {
      content->release();
    }
    contentWriter.writeHtmlContent(pair, title, data);
    writer.closeContent(content, 0);
  }
  writer.endElement(body.object());
  writer.endElement(html.object());
  return writer.endDocument() == kResultOk;
}

// Whether the file holds exactly these bytes.
bool holds(const IUrl& url, const void* bytes, int count) {
  IFileSystem* files = QELGetFileSystem();
  if (!files->fileExists(url)) {
    return false;
  }
  IByteStream* stream = files->openStream(url, FileOpenMode::kReadFile, 0);
  if (stream == nullptr) {
    return false;
  }
  // One byte more than expected, so that a longer file shows itself without its size being asked:
  // for count 10 and a file of 12 bytes, 11 are read and the lengths differ.
  std::vector<char> held(static_cast<size_t>(count) + 1);
  int read = 0;
  // A read may deliver less than was asked for, so the pieces are added up until the buffer is
  // full or nothing more comes.
  for (int got = 0; read < count + 1; read += got) {
    got = stream->read(held.data() + read, count + 1 - read);
    if (got <= 0) {
      break;
    }
  }
  stream->release();
  return read == count && std::memcmp(held.data(), bytes, static_cast<size_t>(count)) == 0;
}

}  // namespace

bool updateHtmlFile(const IUrl& url, const String& title, const Variant& data, IHtmlFileContent& contentWriter) {
  if (!hasHtmlFileType(url)) {
    return false;
  }
  MemoryStreamObject* rendered = MemoryStreamObject::create();
  IHtmlWriter* writer = rendered != nullptr ? createHtmlWriter() : nullptr;
  bool written = writer != nullptr && writeDocument(*writer, *rendered, title, data, contentWriter);
  if (writer != nullptr) {
    writer->release();
  }
  // When rendering failed, the file is left alone. When it already holds the same bytes, written
  // simply stays true from the rendering.
  if (written && !holds(url, rendered->getData(), rendered->getLength())) {
    IByteStream* stream = QELGetFileSystem()->openStream(url, FileOpenMode::kCreateFile, 0);
    // A short write counts as a failure.
    written = stream != nullptr && stream->write(rendered->getData(), rendered->getLength()) == rendered->getLength();
    if (stream != nullptr) {
      stream->release();
    }
  }
  if (rendered != nullptr) {
    rendered->release();
  }
  return written;
}

bool writeHtmlFile(const IUrl& url, const String& title, const Variant& data, IHtmlFileContent& contentWriter) {
  // Checked before the file is opened: creating it would already cut an
  // existing file to nothing.
  if (!hasHtmlFileType(url)) {
    return false;
  }
  IByteStream* stream = QELGetFileSystem()->openStream(url, FileOpenMode::kCreateFile, 0);
  if (stream == nullptr) {
    return false;
  }
  bool written = false;
  if (IHtmlWriter* writer = createHtmlWriter()) {
    written = writeDocument(*writer, *stream, title, data, contentWriter);
    writer->release();
  }
  stream->release();
  return written;
}

}  // namespace QEL
