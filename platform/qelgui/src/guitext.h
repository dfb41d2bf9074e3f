// Conversions between the text library's string objects and UTF-8.
#pragma once

#include <string>

#include "qel/text.h"

namespace QEL {

// The text as UTF-8; "" for null.
std::string toUtf8(const IStringObject* text);
// A new string object (one reference) with the UTF-8 text, or null without memory.
IStringObject* makeString(const std::string& utf8);

}  // namespace QEL
