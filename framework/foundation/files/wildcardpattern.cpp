#include "foundation/files/wildcardpattern.h"

#include <locale.h>
#include <wctype.h>

#include "foundation/urls/urltext.h"

namespace QEL {

namespace {

// The C library's Unicode case mappings, whatever locale the process runs
// in; null where the system has no UTF-8 locale.
locale_t unicodeLocale() {
  static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return locale;
}

char32_t foldCase(char32_t c) {
  if (c < 0x100) {
    return UrlText::foldCase(static_cast<char16_t>(c));
  }
  const locale_t locale = unicodeLocale();
  if (locale == static_cast<locale_t>(nullptr) || (c >= 0xD800 && c <= 0xDFFF)) {
    return c;
  }
  // Upper then lower: letters with several cases (Greek sigma, title-case
  // digraphs) meet in one.
  const auto upper = static_cast<wint_t>(towupper_l(static_cast<wint_t>(c), locale));
  return static_cast<char32_t>(towlower_l(upper, locale));
}

}  // namespace

WildcardPattern::WildcardPattern(std::u16string_view text, bool ignoreCaseFlag) : ignoreCase(ignoreCaseFlag) {
  const std::u32string points = prepared(text);
  // A run of stars means what one star means; one is all the matcher needs.
  for (const char32_t c : points) {
    if (c == kStar && !pattern.empty() && pattern.back() == kStar) {
      continue;
    }
    pattern += c;
  }
}

// The characters of text (a lone surrogate stands for itself), folded when
// case is ignored.
std::u32string WildcardPattern::prepared(std::u16string_view text) const {
  std::u32string points;
  points.reserve(text.size());
  for (size_t index = 0; index < text.size(); ++index) {
    char32_t c = text[index];
    if (c >= 0xD800 && c <= 0xDBFF && index + 1 < text.size() && text[index + 1] >= 0xDC00 &&
        text[index + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (char32_t(text[index + 1]) - 0xDC00);
      ++index;
    }
    points += ignoreCase ? foldCase(c) : c;
  }
  return points;
}

// Walks both texts once; on a mismatch after a star it tries that star one
// character longer. Only the last star matters: earlier ones can take no
// match away that a longer last star would not also find.
bool WildcardPattern::matches(std::u16string_view text) const {
  const std::u32string name = prepared(text);
  size_t p = 0;
  size_t n = 0;
  size_t starAt = std::u32string::npos;
  size_t resumeAt = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == kStar) {
      starAt = p++;
      resumeAt = n;
    } else if (p < pattern.size() && pattern[p] == name[n]) {
      ++p;
      ++n;
    } else if (starAt != std::u32string::npos) {
      p = starAt + 1;
      n = ++resumeAt;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == kStar) {
    ++p;
  }
  return p == pattern.size();
}

}  // namespace QEL
