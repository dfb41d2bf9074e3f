// Text conversions between hidapi's wide texts and the UTF-8 of the HID
// service's records, through the string service of qeltext.
#pragma once

#include <string>

#include "hidservice/usbhidinterfaces.h"

namespace DevWatch {

// hidapi's wchar_t is UTF-32 here; anything that is no Unicode scalar value
// becomes U+FFFD. A null text reads as empty.
std::string utf8FromWide(const wchar_t* text);
std::wstring wideFromUtf8(const char* text);

// Writes the text zero-terminated into the caller's buffer, never more than
// its size and never a cut UTF-8 sequence. A null or empty buffer is left alone.
void writeToTextBuffer(const wchar_t* text, HidTextBuffer* buffer);

}  // namespace DevWatch
