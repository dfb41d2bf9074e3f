#include "xmlwriter.h"

#include <cstring>
#include <new>

#include "encodings.h"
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
  if (stream_ != nullptr) {
    stream_->release();
    stream_ = nullptr;
  }
  open_.clear();
}

tresult XmlWriter::beginDocument(IByteStream* stream, uint32_t encoding) {
  if (stream == nullptr || encoding != kEncodingUtf8 || stream_ != nullptr) {
    return kResultFailed;
  }
  stream->retain();
  stream_ = stream;
  broken_ = false;
  rootClosed_ = false;
  if (put("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n") != kResultOk) {
    endOutput();
    return kResultFailed;
  }
  return kResultOk;
}

tresult XmlWriter::endDocument() {
  if (stream_ == nullptr) {
    return kResultFailed;
  }
  if (broken_) {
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
  return stream_ != nullptr && !broken_ && !(open_.empty() && rootClosed_);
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
  XmlMarkup::appendName(out, nameText);
  const int count = attributes != nullptr ? attributes->count() : 0;
  for (int i = 0; i < count; ++i) {
    const std::u16string_view key = StringObject::textOf(attributes->keyAt(i));
    if (!XmlMarkup::isName(key)) {
      return false;
    }
    out.push_back(' ');
    XmlMarkup::appendName(out, key);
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
  const tresult result = put(out);
  if (result == kResultOk) {
    open_.emplace_back(StringObject::textOf(name));
  }
  return result;
}

tresult XmlWriter::endElement(const IStringObject* name) {
  if (stream_ == nullptr || broken_ || open_.empty()) {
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
  XmlMarkup::appendName(out, closed);
  out += ">\n";
  if (open_.empty()) {
    rootClosed_ = true;
  }
  return put(out);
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
    XmlMarkup::appendName(out, StringObject::textOf(name));
    out += ">\n";
  }
  if (open_.empty()) {
    rootClosed_ = true;
  }
  return put(out);
}

int XmlWriter::countOpenElements() const {
  return static_cast<int>(open_.size());
}

tresult XmlWriter::cdata(IByteStream* data, uint32_t encoding) {
  if (stream_ == nullptr || broken_ || open_.empty() || data == nullptr ||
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
  return put(out);
}

tresult XmlWriter::put(const std::string& text) {
  if (stream_ == nullptr || broken_) {
    return kResultFailed;
  }
  // Streams take int counts; a file stream may also write less than asked.
  size_t done = 0;
  while (done < text.size()) {
    const size_t left = text.size() - done;
    const int count = left > size_t(kChunkSize) ? kChunkSize : static_cast<int>(left);
    const int written = stream_->write(text.data() + done, count);
    if (written <= 0 || written > count) {
      broken_ = true;
      return kResultFailed;
    }
    done += size_t(written);
  }
  return kResultOk;
}

}  // namespace QEL::Text

QEL_EXPORT QEL::IXmlWriter* QELCreateXmlWriter() {
  return QEL::Text::XmlWriter::create();
}
