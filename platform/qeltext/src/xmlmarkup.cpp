#include "xmlmarkup.h"

namespace QEL::Text::XmlMarkup {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Walks UTF-16 text by code points; an unpaired surrogate reads as U+FFFD.
class CodePoints {
 public:
  explicit CodePoints(std::u16string_view text) : text_(text) {}

  bool next(char32_t& value) {
    if (at_ >= text_.size()) {
      return false;
    }
    const char16_t unit = text_[at_++];
    if (unit >= 0xD800 && unit <= 0xDBFF && at_ < text_.size() && text_[at_] >= 0xDC00 &&
        text_[at_] <= 0xDFFF) {
      value = 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(text_[at_++]) - 0xDC00);
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      value = kReplacement;
    } else {
      value = unit;
    }
    return true;
  }

 private:
  std::u16string_view text_;
  size_t at_ = 0;
};

bool isXmlChar(char32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

bool isNameStart(char32_t c) {
  return c == ':' || c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 0xC0 && c <= 0xD6) ||
         (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
         (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
         (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
         (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool isNameChar(char32_t c) {
  return isNameStart(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
         (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

void appendUtf8(std::string& out, char32_t c) {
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

void appendCharacterReference(std::string& out, char32_t c) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += "&#x";
  bool started = false;
  for (int shift = 20; shift >= 0; shift -= 4) {
    const unsigned digit = (c >> shift) & 0xF;
    if (digit != 0 || started || shift == 0) {
      out.push_back(kHex[digit]);
      started = true;
    }
  }
  out.push_back(';');
}

}  // namespace

bool isName(std::u16string_view text) {
  CodePoints points(text);
  char32_t c = 0;
  if (!points.next(c) || !isNameStart(c)) {
    return false;
  }
  while (points.next(c)) {
    if (!isNameChar(c)) {
      return false;
    }
  }
  return true;
}

void appendName(std::string& out, std::u16string_view name) {
  CodePoints points(name);
  for (char32_t c = 0; points.next(c);) {
    appendUtf8(out, c);
  }
}

void appendEscaped(std::string& out, std::u16string_view text) {
  CodePoints points(text);
  for (char32_t c = 0; points.next(c);) {
    switch (c) {
      case '&':
        out += "&amp;";
        continue;
      case '<':
        out += "&lt;";
        continue;
      case '>':
        out += "&gt;";
        continue;
      case '"':
        out += "&quot;";
        continue;
      default:
        break;
    }
    if (!isXmlChar(c)) {
      appendUtf8(out, kReplacement);
    } else if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
      // Tab, line feed and carriage return would be normalised away by the
      // parser if written as they are.
      appendCharacterReference(out, c);
    } else {
      appendUtf8(out, c);
    }
  }
}

void appendCData(std::string& out, std::u16string_view text) {
  out += "<![CDATA[";
  int brackets = 0;  // how many ']' directly precede the current character
  CodePoints points(text);
  for (char32_t c = 0; points.next(c);) {
    if (c == '>' && brackets >= 2) {
      out += "]]><![CDATA[";
    }
    brackets = c == ']' ? brackets + 1 : 0;
    appendUtf8(out, isXmlChar(c) ? c : kReplacement);
  }
  out += "]]>";
}

}  // namespace QEL::Text::XmlMarkup
