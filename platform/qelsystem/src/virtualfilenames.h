// The parts of a Url that the in-memory file stores (embedded resources,
// memory files, mounted packages) name their files by.
#pragma once

#include <string>
#include <string_view>

#include "qel/filesystem.h"

namespace QEL::VirtualFileNames {

struct Parts {
  std::string protocol;
  std::string host;
  // The path without the one "/" that an absolute Url writes in front:
  // "" names the root folder.
  std::string name;
};

// The protocol, host and name of the Url; false when a part cannot be read
// (too long, or holding a zero character).
bool read(const IUrlBase& url, Parts& parts);

// Whether the name stays inside its store: not absolute, no empty, "." or
// ".." step, no back-slash. The root ("") is inside.
bool staysInside(std::string_view name);

// The name with ASCII letters in lower case, for stores that compare names
// without regard to case.
std::string folded(std::string_view name);

}  // namespace QEL::VirtualFileNames
