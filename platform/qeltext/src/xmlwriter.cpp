#include "xmlwriter.h"

#include <cstring>
#include <new>

#include "encodings.h"
#include "markupoutput.h"
#include "stringobject.h"
#include "xmlmarkup.h"

namespace QEL::Text {
namespace {

constexpr int kChunkSize = 16 * 1024;

// All bytes of a data stream from the position the writer's contract names.
bool readAll(IByteStream* data, std::string& bytes) {
  const bool seekable = data->isSeekable();
  int position = 0;
  if (seekable) {
    position = data->tell();
    if (position < 0 || data->seek(0, IByteStream::kSeekSet) != 0) {
      return false;
    }
  }
  bool good = true;
  char chunk[kChunkSize];
  for (;;) {
    const int got = data->read(chunk, kChunkSize);
    if (got < 0 || got > kChunkSize) {
      good = false;
      break;
    }
    if (got == 0) {
      break;
    }
    bytes.append(chunk, size_t(got));
  }
  if (seekable && data->seek(position, IByteStream::kSeekSet) != position) {
    good = false;
  }
  return good;
}

}  // namespace

XmlWriter* XmlWriter::create() {
  return new (std::nothrow) XmlWriter();
}

XmlWriter::~XmlWriter() {
  endOutput();
}

void XmlWriter::endOutput() {
  output_.close();
  open_.clear();
}

tresult XmlWriter::beginDocument(IByteStream* stream, uint32_t encoding) {
  if (!output_.open(stream, encoding, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n")) {
    return kResultFailed;
  }
  rootClosed_ = false;
  return kResultOk;
}

tresult XmlWriter::endDocument() {
  if (!output_.isOpen()) {
    return kResultFailed;
  }
  if (output_.isBroken()) {
    endOutput();
    return kResultFailed;
  }
  if (!open_.empty() || !rootClosed_) {
    return kResultFailed;
  }
  endOutput();
  return kResultOk;
}

bool XmlWriter::canWriteElement() const {
  return output_.isOpen() && !output_.isBroken() && !(open_.empty() && rootClosed_);
}

void XmlWriter::appendIndent(std::string& out) const {
  out.append(open_.size() * 2, ' ');
}

bool XmlWriter::appendStartTag(std::string& out, const IStringObject* name,
                               const IStringDictionary* attributes) const {
  const std::u16string_view nameText = StringObject::textOf(name);
  if (!XmlMarkup::isName(nameText)) {
    return false;
  }
  appendIndent(out);
  out.push_back('<');
  MarkupOutput::appendUtf8(out, nameText);
  const int count = attributes != nullptr ? attributes->count() : 0;
  for (int i = 0; i < count; ++i) {
    const std::u16string_view key = StringObject::textOf(attributes->keyAt(i));
    if (!XmlMarkup::isName(key)) {
      return false;
    }
    out.push_back(' ');
    MarkupOutput::appendUtf8(out, key);
    out += "=\"";
    XmlMarkup::appendEscaped(out, StringObject::textOf(attributes->valueAt(i)));
    out.push_back('"');
  }
  return true;
}

tresult XmlWriter::startElement(const IStringObject* name, const IStringDictionary* attributes) {
  std::string out;
  if (!canWriteElement() || !appendStartTag(out, name, attributes)) {
    return kResultFailed;
  }
  out += ">\n";
  const tresult result = output_.put(out);
  if (result == kResultOk) {
    open_.emplace_back(StringObject::textOf(name));
  }
  return result;
}

tresult XmlWriter::endElement(const IStringObject* name) {
  if (!output_.isOpen() || output_.isBroken() || open_.empty()) {
    return kResultFailed;
  }
  if (name != nullptr && StringObject::textOf(name) != open_.back()) {
    return kResultFailed;
  }
  const std::u16string closed = std::move(open_.back());
  open_.pop_back();
  std::string out;
  appendIndent(out);
  out += "</";
  MarkupOutput::appendUtf8(out, closed);
  out += ">\n";
  if (open_.empty()) {
    rootClosed_ = true;
  }
  return output_.put(out);
}

tresult XmlWriter::emptyElement(const IStringObject* name, const IStringDictionary* attributes,
                                const IStringObject* text) {
  std::string out;
  if (!canWriteElement() || !appendStartTag(out, name, attributes)) {
    return kResultFailed;
  }
  const std::u16string_view content = StringObject::textOf(text);
  if (content.empty()) {
    out += "/>\n";
  } else {
    out.push_back('>');
    XmlMarkup::appendEscaped(out, content);
    out += "</";
    MarkupOutput::appendUtf8(out, StringObject::textOf(name));
    out += ">\n";
  }
  if (open_.empty()) {
    rootClosed_ = true;
  }
  return output_.put(out);
}

int XmlWriter::countOpenElements() const {
  return static_cast<int>(open_.size());
}

tresult XmlWriter::cdata(IByteStream* data, uint32_t encoding) {
  if (!output_.isOpen() || output_.isBroken() || open_.empty() || data == nullptr ||
      (encoding != kEncodingUtf8 && encoding != 0)) {
    return kResultFailed;
  }
  std::string bytes;
  if (!readAll(data, bytes)) {
    return kResultFailed;
  }
  std::u16string text;
  if (encoding == kEncodingUtf8) {
    // Damaged UTF-8 becomes U+FFFD rather than bytes the parser would refuse.
    text = decodeText(kEncodingUtf8, bytes.data(), static_cast<int>(bytes.size()));
  } else {
    if (bytes.size() % 2 != 0) {
      return kResultFailed;
    }
    text.resize(bytes.size() / 2);
    std::memcpy(text.data(), bytes.data(), bytes.size());
  }
  std::string out;
  appendIndent(out);
  XmlMarkup::appendCData(out, text);
  out.push_back('\n');
  return output_.put(out);
}

}  // namespace QEL::Text

QEL_EXPORT QEL::IXmlWriter* QELCreateXmlWriter() {
  return QEL::Text::XmlWriter::create();
}

QEL_EXPORT bool QELIsXmlText(const QEL::IStringObject* text, int kind) {
  const std::u16string_view characters = QEL::Text::StringObject::textOf(text);
  return kind == QEL::kXmlName ? QEL::Text::XmlMarkup::isName(characters)
                               : QEL::Text::XmlMarkup::canCarry(characters);
}
