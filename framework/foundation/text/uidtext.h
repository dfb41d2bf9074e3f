// The brace text of a UID: "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
#pragma once

#include "qel/base.h"

namespace QEL {

class String;

constexpr int kUIDTextBufferSize = 128;

// Writes the 38-character upper-case text of uid into buffer.
void formatUID(const UID& uid, char (&buffer)[kUIDTextBufferSize]);
// Reads the text form of a UID (the closing brace may be missing); false for
// anything else, leaving uid unchanged.
bool parseUID(UID& uid, const char* text);

// out = the text form of uid.
String& formatUID(const UID& uid, String& out);
bool parseUID(UID& uid, const String& text);

// out = the text form of a newly created UID.
String& newUIDString(String& out);

}  // namespace QEL
