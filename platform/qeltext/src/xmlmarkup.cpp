#include "xmlmarkup.h"

#include "markupoutput.h"

namespace QEL::Text::XmlMarkup {
namespace {

using MarkupOutput::appendUtf8;
using MarkupOutput::CodePoints;
using MarkupOutput::kReplacement;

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

bool canCarry(std::u16string_view text) {
  CodePoints points(text);
  for (char32_t c = 0; points.next(c);) {
    if (!isXmlChar(c)) {
      return false;
    }
  }
  return true;
}

void appendEscaped(std::string& out, std::u16string_view text) {
  CodePoints points(text);
  for (char32_t c = 0; points.next(c);) {
    if (MarkupOutput::appendEntity(out, c)) {
      continue;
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
