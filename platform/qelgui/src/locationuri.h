// How the system shell names what it asks the desktop to open: the desktop
// opens files and folders by their file:// Url, never by a bare path.
#pragma once

#include <string>

namespace QEL::LocationUri {

// The file:// Url of an absolute path, its bytes outside RFC 3986's
// unreserved set and '/' percent-encoded; "" for a path that is not absolute.
std::string ofPath(const std::string& path);

// A location as given to the shell: an absolute path becomes its file://
// Url; anything else (a Url with its scheme) stays as it is.
std::string ofLocation(const std::string& location);

}  // namespace QEL::LocationUri
