// Reading and writing command files (qel/commands.h gives the form).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qel/commands.h"

namespace QEL {

class IByteStream;
class IUrlBase;

struct CommandFileEntry {
  std::string category;
  std::string name;
  std::string categoryTitle;
  std::string title;
  std::string arguments;
  uint32_t flags = 0;
  std::vector<KeyEvent> keys;
};

struct CommandFile {
  std::string name;  // the "name" attribute, or fileName without folder and extension
  std::vector<CommandFileEntry> commands;
};

// The largest command file (key mapping) read: thousands of commands with
// their keys take a few hundred kilobytes.
constexpr int kMaxCommandFileBytes = 1024 * 1024;

// False for a document that is not a well-formed command file, or one larger
// than kMaxCommandFileBytes (told on the debug output). Key texts
// that cannot be read are left out.
bool readCommandFile(CommandFile& file, IByteStream& stream, const char* fileName);
bool readCommandFile(CommandFile& file, const IUrlBase& location);
// Writes the whole file beside the old one first and then puts it in its
// place, so a failed write leaves the old file as it was.
bool writeCommandFile(const IUrlBase& location, const CommandFile& file);

}  // namespace QEL
