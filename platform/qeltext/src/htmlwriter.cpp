#include "htmlwriter.h"

#include <new>

#include "htmlwritercontent.h"
#include "htmlwritermarkup.h"
#include "stringobject.h"

namespace QEL::Text {
namespace {

constexpr int kChunkSize = 16 * 1024;

}  // namespace

HtmlWriter* HtmlWriter::create() { return new (std::nothrow) HtmlWriter(); }

HtmlWriter::~HtmlWriter() { endOutput(); }

void HtmlWriter::endOutput() {
  if (content_ != nullptr) {
    content_->release();
    content_ = nullptr;
  }
  if (stream_ != nullptr) {
    stream_->release();
    stream_ = nullptr;
  }
  open_.clear();
  headWritten_ = false;
}

bool HtmlWriter::canWrite() const { return stream_ != nullptr && !broken_ && content_ == nullptr; }

tresult HtmlWriter::beginDocument(IByteStream* stream, uint32_t encoding) {
  if (stream == nullptr || encoding != kEncodingUtf8 || stream_ != nullptr) {
    return kResultFailed;
  }
  stream->retain();
  stream_ = stream;
  broken_ = false;
  if (put("<!DOCTYPE html>\n") != kResultOk) {
    endOutput();
    return kResultFailed;
  }
  return kResultOk;
}

tresult HtmlWriter::endDocument() {
  if (stream_ == nullptr) {
    return kResultFailed;
  }
  if (broken_) {
    endOutput();
    return kResultFailed;
  }
  if (!open_.empty() || content_ != nullptr) {
    return kResultFailed;
  }
  endOutput();
  return kResultOk;
}

tresult HtmlWriter::setFormatOptions(int options) { return options == 0 ? kResultOk : kResultFailed; }

tresult HtmlWriter::startElement(const IStringObject* name) {
  const std::u16string_view text = StringObject::textOf(name);
  if (!canWrite() || !HtmlWriterMarkup::isElementName(text)) {
    return kResultFailed;
  }
  std::string out = "<";
  HtmlWriterMarkup::appendUtf8(out, text);
  out += ">\n";
  const tresult result = put(out);
  if (result == kResultOk) {
    open_.emplace_back(text);
  }
  return result;
}

tresult HtmlWriter::endElement(const IStringObject* name) {
  if (!canWrite() || open_.empty()) {
    return kResultFailed;
  }
  if (name != nullptr && StringObject::textOf(name) != open_.back()) {
    return kResultFailed;
  }
  std::string out = "</";
  HtmlWriterMarkup::appendUtf8(out, open_.back());
  out += ">\n";
  open_.pop_back();
  return put(out);
}

tresult HtmlWriter::setStyleSheet(const IStringObject* styleSheet) {
  const std::u16string_view text = StringObject::textOf(styleSheet);
  if (headWritten_ || text.find(u"</") != std::u16string_view::npos) {
    return kResultFailed;
  }
  styleSheet_ = text;
  return kResultOk;
}

tresult HtmlWriter::writeTitle(const IStringObject* title) {
  if (!canWrite() || open_.empty() || headWritten_) {
    return kResultFailed;
  }
  std::string out = "<head>\n<meta charset=\"UTF-8\">\n<title>";
  HtmlWriterMarkup::appendEscaped(out, StringObject::textOf(title));
  out += "</title>\n";
  if (!styleSheet_.empty()) {
    out += "<style>";
    HtmlWriterMarkup::appendUtf8(out, styleSheet_);
    out += "</style>\n";
  }
  out += "</head>\n";
  headWritten_ = true;
  return put(out);
}

IHtmlContent* HtmlWriter::openContent() {
  if (!canWrite() || open_.empty()) {
    return nullptr;
  }
  content_ = HtmlWriterContent::create();
  if (content_ == nullptr) {
    return nullptr;
  }
  content_->retain();
  return content_;
}

tresult HtmlWriter::closeContent(IHtmlContent* content, int flags) {
  if (content_ == nullptr || content != static_cast<IHtmlContent*>(content_) || flags != 0) {
    return kResultFailed;
  }
  HtmlWriterContent* closing = content_;
  content_ = nullptr;
  const tresult result = put(closing->markup());
  closing->release();
  return result;
}

tresult HtmlWriter::put(const std::string& text) {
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

QEL_EXPORT QEL::IUnknown* QELCreateTextWriter(const QEL::UID& classId) {
  if (!(classId == QEL::kHtmlWriterClassUID)) {
    return nullptr;
  }
  QEL::IHtmlWriter* writer = QEL::Text::HtmlWriter::create();
  return writer;
}
