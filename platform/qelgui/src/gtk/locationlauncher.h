// Opens a location on the desktop for the window presenter: through GIO's
// default handler for its Url, or through the launcher a test put in its place.
#pragma once

#include <string>

namespace QEL::LocationLauncher {

// True when the desktop took the location. Otherwise the reason goes to the
// debug output: the caller tells the user what could not be opened.
bool open(const std::string& uri);

}  // namespace QEL::LocationLauncher
