/*
 * Breaks a pattern into terms, makes a SearchDescription of each and matches a name by counting
 * how many of them accept it. The constructor does all the splitting: quoted phrases are taken out
 * first, and what remains is cut at the delimiters. The descriptions are then only read.
 */
#include "foundation/files/listsearchdescription.h"

#include <string>
#include <string_view>
#include <vector>

#include "foundation/urls/urltext.h"

namespace QEL {

namespace {

// The pieces between the quotes, empty ones included: a piece's position
// tells whether it stands inside quotes.
std::vector<std::u16string_view> splitAtQuotes(std::u16string_view text) {
  // n quotes give n + 1 pieces, so odd positions lie after an opening quote: a "b c" d gives [a ],
  // [b c] and [ d]. The views point into the text, which has to outlive them.
  std::vector<std::u16string_view> pieces;
  for (;;) {
    const size_t quote = text.find(u'"');
    if (quote == std::u16string_view::npos) {
      pieces.push_back(text);
      return pieces;
    }
    pieces.push_back(text.substr(0, quote));
    text.remove_prefix(quote + 1);
  }
}

}  // namespace

ListSearchDescription::ListSearchDescription(const IUrl& start, const String& pattern, int optionFlags,
                                             const String& delimiterChars)
    : SearchDescription(start, pattern, optionFlags), delimiters(delimiterChars) {
  // The array releases its entries, so a successful add hands over the reference that create
  // returned.
  subDescriptions.setOwning(true);
  const std::u16string_view text = UrlText::view(pattern);
  std::u16string remainder;
  if ((optionFlags & kQuotedPhrases) != 0) {
    // An opening quote without a closing one quotes nothing.
    const bool closed = stringEndsWith(pattern, String::constant("\""), true);
    const std::vector<std::u16string_view> pieces = splitAtQuotes(text);
    for (size_t index = 0; index < pieces.size(); ++index) {
      // An odd piece with another one after it was closed by a quote. In a "b the piece b is the
      // last one, so it joins the remainder and is cut at delimiters like the rest.
      const bool quoted = index % 2 == 1 && (index + 1 < pieces.size() || closed);
      if (quoted) {
        addTerm(UrlText::make(pieces[index]));
      } else {
        remainder += pieces[index];
      }
    }
  } else {
    remainder = text;
  }
  const std::u16string_view separators = UrlText::view(delimiters);
  size_t begin = 0;
  // With ";" as delimiter, "a;b" gives a (0 to 1), then b (2 to 3); begin becomes 4, past the size
  // of 3, and the loop ends. An empty remainder passes once and yields an empty term, which
  // addTerm drops.
  while (begin <= remainder.size()) {
    size_t end = remainder.find_first_of(separators, begin);
    if (end == std::u16string::npos) {
      end = remainder.size();
    }
    addTerm(UrlText::make(std::u16string_view(remainder).substr(begin, end - begin)));
    begin = end + 1;
  }
}

// An empty term would be a piece of every name, so that one stray
// delimiter (or "") made the whole list match everything.
void ListSearchDescription::addTerm(const String& term) {
  if (term.isEmpty()) {
    return;
  }
  // Neither options nor delimiters are passed on: a term ignores case whatever the list's options
  // say, and it cannot become a list again.
  SearchDescription* description = SearchDescription::create(getStartPoint(), term);
  if (description != nullptr && !subDescriptions.add(description)) {
    description->release();
  }
}

bool ListSearchDescription::matches(const String& name) const {
  const int total = subDescriptions.count();
  int matched = 0;
  for (int index = 0; index < total; ++index) {
    const auto* description = static_cast<const SearchDescription*>(subDescriptions.at(index));
    if (description->matches(name)) {
      ++matched;
    }
  }
  // With no terms at all, kMatchAll accepts every name (0 of 0), while the default accepts none.
  return (getOptions() & kMatchAll) != 0 ? matched == total : matched > 0;
}

const String& ListSearchDescription::getSubSearchTerms(int index) const {
  Object* entry = subDescriptions.at(index);
  if (entry == nullptr || !entry->canCast(SearchDescription::metaClass)) {
    return emptyString();
  }
  return static_cast<SearchDescription*>(entry)->getSearchTerms();
}

}  // namespace QEL
