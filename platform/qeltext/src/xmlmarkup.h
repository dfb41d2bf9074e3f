// The character rules of XML 1.0 that the writer needs: which texts are
// names, and how text becomes markup that the parser gives back unchanged.
#pragma once

#include <string>
#include <string_view>

namespace QEL::Text::XmlMarkup {

// Whether text is an XML name (element or attribute), ':' allowed.
bool isName(std::u16string_view text);

// Whether every character of text is one XML 1.0 can carry (as itself or as
// a character reference).
bool canCarry(std::u16string_view text);

// Appends text as UTF-8 for an attribute value in double quotes or for
// element content. Characters that XML 1.0 cannot carry at all (most C0
// controls, U+FFFE, U+FFFF, unpaired surrogates) become U+FFFD, because a
// reference to them would make the whole document unreadable.
void appendEscaped(std::string& out, std::u16string_view text);

// Appends text as one or more CDATA sections. A "]]>" inside is split as
// "]]" + "]]><![CDATA[" + ">" so it cannot end the section early; characters
// XML cannot carry become U+FFFD as above.
void appendCData(std::string& out, std::u16string_view text);

}  // namespace QEL::Text::XmlMarkup
