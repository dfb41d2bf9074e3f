/*
 * Converts between String and UTF-16 views and compares or rewrites such text for the Url code.
 * The case-insensitive functions all rest on foldCase, which maps one unit to one unit, so folding
 * never changes a length.
 */
#include "foundation/urls/urltext.h"

namespace QEL::UrlText {

String make(std::u16string_view text) {
  String result;
  // An empty view may carry a null pointer, so it is kept away from assign.
  if (!text.empty()) {
    result.assign(text.data(), int(text.size()));
  }
  return result;
}

char16_t foldCase(char16_t c) {
  if (c >= u'A' && c <= u'Z') {
    return char16_t(c + (u'a' - u'A'));
  }
  // Latin-1 capitals À..Þ, without the multiplication sign.
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) {
    // À (0xC0) becomes à (0xE0); letters beyond Latin-1 stay as they are.
    return char16_t(c + 0x20);
  }
  return c;
}

std::u16string lowerCase(std::u16string_view text) {
  std::u16string result(text);
  for (char16_t& c : result) {
    c = foldCase(c);
  }
  return result;
}

bool equal(std::u16string_view a, std::u16string_view b, bool ignoreCase) {
  if (a.size() != b.size()) {
    return false;
  }
  if (!ignoreCase) {
    return a == b;
  }
  for (size_t i = 0; i < a.size(); ++i) {
    if (foldCase(a[i]) != foldCase(b[i])) {
      return false;
    }
  }
  return true;
}

bool startsWith(std::u16string_view text, std::u16string_view prefix, bool ignoreCase) {
  return text.size() >= prefix.size() && equal(text.substr(0, prefix.size()), prefix, ignoreCase);
}

bool endsWith(std::u16string_view text, std::u16string_view suffix, bool ignoreCase) {
  // The size test comes first because the subtraction would wrap around for a suffix longer than
  // the text.
  return text.size() >= suffix.size() && equal(text.substr(text.size() - suffix.size()), suffix, ignoreCase);
}

std::u16string replaced(std::u16string_view text, char16_t from, char16_t to) {
  std::u16string result(text);
  for (char16_t& c : result) {
    if (c == from) {
      c = to;
    }
  }
  return result;
}

}  // namespace QEL::UrlText
