/*
 * Collects the markup of appended elements in one UTF-8 string, which the writer copies out on
 * closing, and makes the tables those elements can name.
 */
#include "htmlwritercontent.h"

#include <new>
#include <utility>

#include "encodings.h"
#include "htmlwritermarkup.h"
#include "htmlwritertable.h"
#include "stringobject.h"

namespace QEL::Text {

HtmlWriterContent* HtmlWriterContent::create() { return new (std::nothrow) HtmlWriterContent(); }

tresult HtmlWriterContent::appendElement(const HtmlElement& element) {
  return HtmlWriterMarkup::appendElement(markup_, element) ? kResultOk : kResultFailed;
}

// Leaves the content's own markup untouched. The result can serve as the text of another element
// whose plainText is 0, which nests markup.
IStringObject* HtmlWriterContent::createMarkup(const HtmlElement& element) {
  std::string markup;
  if (!HtmlWriterMarkup::appendElement(markup, element)) {
    return nullptr;
  }
  std::u16string text = decodeText(kEncodingUtf8, markup.data(), static_cast<int>(markup.size()));
  return new (std::nothrow) StringObject(std::move(text));
}

IHtmlTable* HtmlWriterContent::createTable(int rows, int columns) { return HtmlWriterTable::create(rows, columns); }

}  // namespace QEL::Text
