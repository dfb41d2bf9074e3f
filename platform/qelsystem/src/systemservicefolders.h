// Where the system folders of each kind lie on this machine.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace QEL {

class SystemServiceFolders {
 public:
  // The names folders are made of; each is one harmless name or empty.
  struct Identity {
    std::string company;
    std::string title;
  };

  // A name that can stand as one folder name: "/" and zero characters
  // become "_", and "." or ".." become "_" (they would name a folder above).
  static std::string folderNameOf(std::string name);

  // The absolute POSIX path of the kind's folder; empty for an unknown kind
  // or when the folder cannot be found. overrides holds the folders that
  // tests pointed elsewhere.
  static std::string resolve(uint32_t kind, const Identity& identity,
                             const std::map<uint32_t, std::string>& overrides);
};

}  // namespace QEL
