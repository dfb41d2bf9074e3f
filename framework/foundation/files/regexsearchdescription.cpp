/*
 * Hands the matching to a WildcardPattern that the constructor builds from the pattern; of the
 * options, only kCaseSensitive has a say in it.
 */
#include "foundation/files/regexsearchdescription.h"

#include "foundation/urls/urltext.h"

namespace QEL {

RegExSearchDescription::RegExSearchDescription(const IUrl& start, const String& pattern, int optionFlags)
    : SearchDescription(start, pattern, optionFlags),
      wildcard(UrlText::view(pattern), (optionFlags & kCaseSensitive) == 0) {}

bool RegExSearchDescription::matches(const String& name) const { return wildcard.matches(UrlText::view(name)); }

}  // namespace QEL
