// Turning Urls and string objects into the byte paths and texts that the
// system calls take, and back.
#pragma once

#include <string>
#include <string_view>

#include "qel/filesystem.h"

namespace QEL::FileSystemPaths {

// The absolute POSIX path that a "file" Url without a host names; false for
// any other Url, for an empty or relative path, and for a path that does not
// fit the longest path this library accepts.
bool localPathOf(const IUrlBase& url, std::string& path);

// The Url's path as toPosixPath writes it, whatever the protocol; false when
// it is empty or too long.
bool pathTextOf(const IUrlBase& url, std::string& path);

// The last name of a path ("" for a path ending in "/").
std::string_view lastNameOf(std::string_view path);

// The UTF-8 text of a string object (null reads as "").
std::string utf8Of(const IStringObject* text);

// A new string object (one reference) holding the UTF-8 text, or null without memory.
IStringObject* newStringObject(std::string_view utf8);

bool equalIgnoringAsciiCase(std::string_view a, std::string_view b);

}  // namespace QEL::FileSystemPaths
