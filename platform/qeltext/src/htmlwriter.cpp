/*
 * Writes one HTML document at a time to a byte stream. Calls must come in order: begin, elements
 * with the head and content inside them, end. The stack open_ holds the started elements, and
 * while content_ is set no tag or head can be written. Content gathers its markup apart and
 * reaches output_ only through closeContent.
 */
#include "htmlwriter.h"

#include <new>

#include "htmlwritercontent.h"
#include "htmlwritermarkup.h"
#include "markupoutput.h"
#include "stringobject.h"

namespace QEL::Text {

HtmlWriter* HtmlWriter::create() { return new (std::nothrow) HtmlWriter(); }

HtmlWriter::~HtmlWriter() { endOutput(); }

// Content still open loses the writer's reference and its markup is dropped. The style sheet stays
// set for the next document.
void HtmlWriter::endOutput() {
  if (content_ != nullptr) {
    content_->release();
    content_ = nullptr;
  }
  output_.close();
  open_.clear();
  headWritten_ = false;
}

bool HtmlWriter::canWrite() const { return output_.isOpen() && !output_.isBroken() && content_ == nullptr; }

tresult HtmlWriter::beginDocument(IByteStream* stream, uint32_t encoding) {
  return output_.open(stream, encoding, "<!DOCTYPE html>\n") ? kResultOk : kResultFailed;
}

tresult HtmlWriter::endDocument() {
  if (!output_.isOpen()) {
    return kResultFailed;
  }
  // A broken output cannot be completed, so the document is given up. Unclosed elements or
  // content, tested next, leave it open instead: the caller can close them and call again.
  if (output_.isBroken()) {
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
  MarkupOutput::appendUtf8(out, text);
  out += ">\n";
  const tresult result = output_.put(out);
  if (result == kResultOk) {
    open_.emplace_back(text);
  }
  return result;
}

tresult HtmlWriter::endElement(const IStringObject* name) {
  if (!canWrite() || open_.empty()) {
    return kResultFailed;
  }
  // A null name closes the innermost element. With html and body started, "html" is refused until
  // body has ended.
  if (name != nullptr && StringObject::textOf(name) != open_.back()) {
    return kResultFailed;
  }
  std::string out = "</";
  MarkupOutput::appendUtf8(out, open_.back());
  out += ">\n";
  open_.pop_back();
  return output_.put(out);
}

tresult HtmlWriter::setStyleSheet(const IStringObject* styleSheet) {
  const std::u16string_view text = StringObject::textOf(styleSheet);
  // The sheet goes out unescaped, so a "</style>" in it would end the style element early.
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
    MarkupOutput::appendUtf8(out, styleSheet_);
    out += "</style>\n";
  }
  out += "</head>\n";
  headWritten_ = true;
  return output_.put(out);
}

IHtmlContent* HtmlWriter::openContent() {
  if (!canWrite() || open_.empty()) {
    return nullptr;
  }
  content_ = HtmlWriterContent::create();
  if (content_ == nullptr) {
    return nullptr;
  }
  // The first reference stays with the writer until closeContent; this second one belongs to the
  // caller.
  content_->retain();
  return content_;
}

tresult HtmlWriter::closeContent(IHtmlContent* content, int flags) {
  if (content_ == nullptr || content != static_cast<IHtmlContent*>(content_) || flags != 0) {
    return kResultFailed;
  }
  HtmlWriterContent* closing = content_;
  // Cleared before the put, so the content counts as closed even when writing fails.
  content_ = nullptr;
  const tresult result = output_.put(closing->markup());
  closing->release();
  return result;
}

}  // namespace QEL::Text

QEL_EXPORT QEL::IUnknown* QELCreateTextWriter(const QEL::UID& classId) {
  if (!(classId == QEL::kHtmlWriterClassUID)) {
    return nullptr;
  }
  QEL::IHtmlWriter* writer = QEL::Text::HtmlWriter::create();
  return writer;
}
