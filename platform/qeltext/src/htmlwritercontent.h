// The content that a caller of the HTML writer builds from element records;
// the writer puts its markup into the document when the content is closed.
#pragma once

#include <string>

#include "qel/refcountedobject.h"
#include "qel/textstream.h"

namespace QEL::Text {

class HtmlWriterContent final : public RefCountedObject<IHtmlContent> {
 public:
  // Null without memory.
  static HtmlWriterContent* create();

  tresult appendElement(const HtmlElement& element) override;
  IStringObject* createMarkup(const HtmlElement& element) override;
  IHtmlTable* createTable(int rows, int columns) override;

  // UTF-8.
  const std::string& markup() const { return markup_; }

 private:
  HtmlWriterContent() = default;
  ~HtmlWriterContent() override = default;

  std::string markup_;
};

}  // namespace QEL::Text
