// Whether a device class can show a server: a class that names the revision
// it supports ("Class:Revision") shows only servers of that version.
#pragma once

#include "foundation/text/string.h"
#include "qel/plugins.h"

namespace Gearbay {

inline constexpr const char* kClassRevisionKey = "Class:Revision";

// The integer at the start of a server's version text; 0 when it has none.
int64_t readVersionNumber(const QEL::String& version);

// True when the class names no revision, or names the one the version text
// reads as.
bool isRevisionCompatible(const QEL::IPlugInClassDescription& classDescription, const QEL::String& version);

}  // namespace Gearbay
