// The text operations that Urls are built with, on UTF-16 views.
#pragma once

#include <string>
#include <string_view>

#include "foundation/text/string.h"

namespace QEL::UrlText {

inline std::u16string_view view(const String& text) {
  return std::u16string_view(text.characters(), size_t(text.length()));
}

String make(std::u16string_view text);

// Folds ASCII and Latin-1 letters to lower case, as names compare on a
// case-insensitive file system.
char16_t foldCase(char16_t c);
std::u16string lowerCase(std::u16string_view text);

bool equal(std::u16string_view a, std::u16string_view b, bool ignoreCase);
bool startsWith(std::u16string_view text, std::u16string_view prefix, bool ignoreCase);
bool endsWith(std::u16string_view text, std::u16string_view suffix, bool ignoreCase);

// The text with every from replaced by to.
std::u16string replaced(std::u16string_view text, char16_t from, char16_t to);

// Calls visit(segment, isLast) for each "/"-separated segment, empty ones included.
template <class Visit>
void forEachSegment(std::u16string_view text, Visit visit) {
  for (;;) {
    const size_t slash = text.find(u'/');
    if (slash == std::u16string_view::npos) {
      visit(text, true);
      return;
    }
    visit(text.substr(0, slash), false);
    text.remove_prefix(slash + 1);
  }
}

}  // namespace QEL::UrlText
