// How the HTML writer turns names, text and element records into markup.
#pragma once

#include <string>
#include <string_view>

#include "qel/textstream.h"

namespace QEL::Text::HtmlWriterMarkup {

// ASCII letters and digits, starting with a letter: every element the
// writer has to write, and nothing that could smuggle markup into a tag.
bool isElementName(std::u16string_view name);

// Appends text as UTF-8 element content or attribute value: the characters
// with a meaning in markup become references; controls other than tab,
// line feed and carriage return, and unpaired surrogates become U+FFFD.
void appendEscaped(std::string& out, std::u16string_view text);

// Appends the element's markup; false, out unchanged, for an element that
// has none (IHtmlContent::appendElement).
bool appendElement(std::string& out, const HtmlElement& element);

}  // namespace QEL::Text::HtmlWriterMarkup
