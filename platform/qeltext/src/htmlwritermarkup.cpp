#include "htmlwritermarkup.h"

#include "htmlwritertable.h"
#include "stringobject.h"

namespace QEL::Text::HtmlWriterMarkup {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Walks UTF-16 text by code points; an unpaired surrogate reads as U+FFFD.
template <class Visit>
void forEachCodePoint(std::u16string_view text, Visit visit) {
  for (size_t at = 0; at < text.size();) {
    const char16_t unit = text[at++];
    char32_t c = unit;
    if (unit >= 0xD800 && unit <= 0xDBFF && at < text.size() && text[at] >= 0xDC00 && text[at] <= 0xDFFF) {
      c = 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(text[at++]) - 0xDC00);
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      c = kReplacement;
    }
    visit(c);
  }
}

void appendCodePoint(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

bool isAsciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

}  // namespace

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
  forEachCodePoint(text, [&out](char32_t c) {
    switch (c) {
      case '&':
        out += "&amp;";
        return;
      case '<':
        out += "&lt;";
        return;
      case '>':
        out += "&gt;";
        return;
      case '"':
        out += "&quot;";
        return;
      case '\'':
        out += "&#39;";
        return;
      case '\t':
      case '\n':
      case '\r':
        out.push_back(static_cast<char>(c));
        return;
      default:
        break;
    }
    const bool control = c < 0x20 || (c >= 0x7F && c <= 0x9F);
    appendCodePoint(out, control ? kReplacement : c);
  });
}

void appendUtf8(std::string& out, std::u16string_view text) {
  forEachCodePoint(text, [&out](char32_t c) { appendCodePoint(out, c); });
}

bool appendElement(std::string& out, const HtmlElement& element) {
  const std::u16string_view text = StringObject::textOf(element.text);
  auto appendText = [&out, &element, text]() {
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
