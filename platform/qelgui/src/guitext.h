// Conversions between the text library's string objects and UTF-8.
#pragma once

#include <string>

#include "qel/text.h"

namespace QEL {

// The text as UTF-8; "" for null.
std::string toUtf8(const IStringObject* text);
// count UTF-16 units as UTF-8, converted by the text library.
std::string toUtf8(const char16_t* text, int count);
// A new string object (one reference) with the UTF-8 text, or null without memory.
IStringObject* makeString(const std::string& utf8);

class IStringTable;

// The English text translated through the table (when given) in the scope,
// with the table's text variables replaced, as UTF-8.
std::string localize(IStringTable* strings, const char* scope, const std::string& english);

}  // namespace QEL
