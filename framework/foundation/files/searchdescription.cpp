/*
 * Chooses and implements the ways of matching a name against search terms. create is the entry
 * point: delimiters lead to a list, a "*" to a wildcard, anything else to the plain variant
 * implemented here. The list calls create again for each term, without delimiters, so the nesting
 * stops after one level. The plain variant keeps its terms as given and applies the options anew
 * at each match.
 */
#include "foundation/files/searchdescription.h"

#include <string>
#include <string_view>

#include "foundation/files/listsearchdescription.h"
#include "foundation/files/regexsearchdescription.h"
#include "foundation/urls/urltext.h"

namespace QEL {

// Descriptions are made by create, so the record, when asked for an
// instance by name, makes a plain Object.
MetaClass SearchDescription::metaClass(&Object::metaClass, []() -> Object* { return new Object; },
                                       "SearchDescription", nullptr);
QEL_REGISTER_CLASS(SearchDescription);

namespace {

std::u16string withoutHyphens(std::u16string_view text) {
  std::u16string result;
  result.reserve(text.size());
  for (char16_t c : text) {
    if (c != u'-') {
      result += c;
    }
  }
  return result;
}

// An empty part is found in every text. To ignore case, both sides are lowered into temporary
// copies before the search.
bool contains(std::u16string_view text, std::u16string_view part, bool ignoreCase) {
  if (!ignoreCase) {
    return text.find(part) != std::u16string_view::npos;
  }
  return UrlText::lowerCase(text).find(UrlText::lowerCase(part)) != std::u16string::npos;
}

}  // namespace

SearchDescription::SearchDescription(const IUrl& start, const String& terms, int optionFlags)
    : startPoint(start), searchTerms(terms), options(optionFlags) {}

// Patterns and names are compared in the form in which they are given: a
// name on this system is a sequence of characters that the file system
// keeps as it was written, so no further normalisation takes place.
SearchDescription* SearchDescription::create(const IUrl& startPoint, const String& pattern, int options,
                                             const String& delimiters) {
  // Tested before the "*", so that a pattern with both becomes a list whose terms are wildcards or
  // plain, each by its own text.
  if (!delimiters.isEmpty()) {
    return new ListSearchDescription(startPoint, pattern, options, delimiters);
  }
  if (UrlText::view(pattern).find(u'*') != std::u16string_view::npos) {
    auto* wildcard = new RegExSearchDescription(startPoint, pattern, options);
    if (wildcard == nullptr || wildcard->hasExpression()) {
      return wildcard;
    }
    wildcard->release();
  }
  return new SearchDescription(startPoint, pattern, options);
}

tresult SearchDescription::queryInterface(const UID& interfaceId, void** obj) {
  // The cast selects the ISearchDescription base, whose address differs from that of the Object
  // base. The caller receives a reference of its own.
  if (interfaceId == ISearchDescription::iid) {
    *obj = static_cast<ISearchDescription*>(this);
    retain();
    return kResultOk;
  }
  return Object::queryInterface(interfaceId, obj);
}

// Under kIgnoreHyphens both sides lose their hyphens, so "co-op" finds "Coop.txt". Terms made of
// hyphens alone become empty and then match any name, unless kMatchWholeName is set.
bool SearchDescription::matches(const String& name) const {
  std::u16string_view nameText = UrlText::view(name);
  std::u16string_view terms = UrlText::view(searchTerms);
  // Declared out here because the views point into them until the comparison is done.
  std::u16string nameCopy;
  std::u16string termsCopy;
  if ((options & kIgnoreHyphens) != 0) {
    nameCopy = withoutHyphens(nameText);
    termsCopy = withoutHyphens(terms);
    nameText = nameCopy;
    terms = termsCopy;
  }
  const bool ignoreCase = (options & kCaseSensitive) == 0;
  if ((options & kMatchWholeName) != 0) {
    return UrlText::equal(nameText, terms, ignoreCase);
  }
  return contains(nameText, terms, ignoreCase);
}

const String& SearchDescription::getSubSearchTerms(int /*index*/) const { return emptyString(); }

const String& SearchDescription::getDelimiters() const { return emptyString(); }

// The getters return references, so the empty String needs storage that outlives the call.
const String& SearchDescription::emptyString() {
  static const String empty;
  return empty;
}

bool stringEndsWith(const String& text, const String& suffix, bool caseSensitive) {
  const std::u16string_view whole = UrlText::view(text);
  const std::u16string_view end = UrlText::view(suffix);
  // Has to precede the subtraction below, which would wrap around for a suffix longer than the
  // text. An empty suffix fits every text.
  if (end.size() > whole.size()) {
    return false;
  }
  return UrlText::equal(whole.substr(whole.size() - end.size()), end, !caseSensitive);
}

}  // namespace QEL
