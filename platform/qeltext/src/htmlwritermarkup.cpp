/*
 * Turns element records into UTF-8 markup at the end of a caller's string. Text is escaped or
 * passed through as the record asks, and a table record pulls in the markup its cells already
 * hold. Records are checked before anything is appended, so a refused one leaves the string as it
 * was.
 */
#include "htmlwritermarkup.h"

#include "htmlwritertable.h"
#include "markupoutput.h"
#include "stringobject.h"

namespace QEL::Text::HtmlWriterMarkup {
namespace {

using MarkupOutput::appendUtf8;
using MarkupOutput::kReplacement;

bool isAsciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

}  // namespace

// Names go into tags unescaped, so this test is what keeps them whole: "h1" passes, "1h" and
// "my-tag" do not.
bool isElementName(std::u16string_view name) {
  if (name.empty() || !isAsciiLetter(name.front())) {
    return false;
  }
  for (char16_t c : name) {
    if (!isAsciiLetter(c) && !(c >= u'0' && c <= u'9')) {
      return false;
    }
  }
  return true;
}

void appendEscaped(std::string& out, std::u16string_view text) {
  MarkupOutput::CodePoints points(text);
  for (char32_t c = 0; points.next(c);) {
    if (MarkupOutput::appendEntity(out, c)) {
      continue;
    }
    switch (c) {
      case '\'':
        out += "&#39;";
        continue;
      case '\t':
      case '\n':
      case '\r':
        out.push_back(static_cast<char>(c));
        continue;
      default:
        break;
    }
    // U+0007 and U+0085 are replaced, while U+00A0 lies just past the second range and is kept.
    const bool control = c < 0x20 || (c >= 0x7F && c <= 0x9F);
    appendUtf8(out, control ? kReplacement : c);
  }
}

bool appendElement(std::string& out, const HtmlElement& element) {
  const std::u16string_view text = StringObject::textOf(element.text);
  auto appendText = [&out, &element, text]() {
    // With plainText 0 the text is taken as finished markup, and the caller answers for its
    // escaping.
    if (element.plainText != 0) {
      appendEscaped(out, text);
    } else {
      appendUtf8(out, text);
    }
  };
  switch (element.kind) {
    case HtmlElementKind::kText:
      appendText();
      return true;
    case HtmlElementKind::kLineBreak:
      out += "<br>";
      return true;
    case HtmlElementKind::kHeading: {
      // The range also keeps the level to one digit: 3 gives '3' and the tags h3.
      if (element.level < 1 || element.level > 6) {
        return false;
      }
      const char digit = static_cast<char>('0' + element.level);
      out += "<h";
      out.push_back(digit);
      out.push_back('>');
      appendText();
      out += "</h";
      out.push_back(digit);
      out += ">\n";
      return true;
    }
    case HtmlElementKind::kTable: {
      const HtmlWriterTable* table = HtmlWriterTable::of(element.table);
      if (table == nullptr) {
        return false;
      }
      table->appendMarkup(out);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace QEL::Text::HtmlWriterMarkup
