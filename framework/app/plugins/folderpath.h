// Folder paths of the sort and favourite folders: folder names joined by
// "/", without a leading or trailing "/"; the empty path is the top level.
#pragma once

#include "foundation/text/string.h"

namespace QEL {

// Without leading and trailing "/" and with every "//" run folded into one.
String normalizeFolderPath(const String& path);
// The normalized text before the last "/"; empty when there is no "/" after
// the first character.
String parentFolderPath(const String& path);

// The text before the first "/" when that "/" is not the first character;
// otherwise the whole text.
String topFolderSegment(const String& path);

// Whether the path equals the folder or lies below it (starts with
// folder + "/"; for the empty folder: with "/").
bool isFolderOrBelow(const String& path, const String& folder);
// Whether text starts with prefix.
bool startsWith(const String& text, const String& prefix);
// The text after its first count characters (empty when shorter).
String textAfter(const String& text, int count);

}  // namespace QEL
