/*
 * Reads command files from XML into a CommandFile and writes them back. Reading fills a local
 * CommandFile that replaces the caller's only at the end, so a failed read leaves the caller's as
 * it was. The overload for a location opens the stream and passes its path on, from which a
 * missing name is taken. Writing renders the whole document in memory, stores it under a temporary
 * name and then lets it replace the target.
 */
#include "commandfile.h"

#include <limits.h>

#include <algorithm>

#include <cstdlib>

#include "keytext.h"
#include "qel/filesystem.h"
#include "xmldocument.h"

namespace QEL {

namespace {

// Turns "maps/My.Keys.xml" into "My.Keys". The folder goes first, so a dot in a folder name is not
// taken for the extension, and a leading dot is kept: ".keys" stays whole. Null gives an empty
// text.
std::string baseName(const char* name) {
  std::string text = name != nullptr ? name : "";
  const size_t slash = text.find_last_of('/');
  if (slash != std::string::npos) {
    text.erase(0, slash + 1);
  }
  const size_t dot = text.find_last_of('.');
  if (dot != std::string::npos && dot > 0) {
    text.erase(dot);
  }
  return text;
}

// Base 0 accepts decimal, hexadecimal and octal, so "16", "0x10" and "020" all give 16. Text with
// anything left over, such as "12x", or a value beyond 32 bits gives 0.
uint32_t readFlags(const std::string& text) {
  if (text.empty()) {
    return 0;
  }
  char* end = nullptr;
  const unsigned long value = std::strtoul(text.c_str(), &end, 0);
  return (end != nullptr && *end == '\0' && value <= UINT32_MAX) ? static_cast<uint32_t>(value) : 0;
}

std::string posixPath(const IUrlBase& location) {
  char path[PATH_MAX] = "";
  location.toPosixPath(path, sizeof path);
  return path;
}

std::string render(const CommandFile& file) {
  std::string document =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Commands name=\"" + escapeXml(file.name) + "\">\n";
  std::vector<std::string> categories;
  for (const CommandFileEntry& entry : file.commands) {
    // Collects each category once, in order of first appearance. Commands of categories A, B, A
    // are written as one A with two commands, followed by B.
    if (std::find(categories.begin(), categories.end(), entry.category) == categories.end()) {
      categories.push_back(entry.category);
    }
  }
  for (const std::string& category : categories) {
    document += "  <Category name=\"" + escapeXml(category) + "\">\n";
    for (const CommandFileEntry& entry : file.commands) {
      if (entry.category != category) {
        continue;
      }
      document += "    <Command name=\"" + escapeXml(entry.name) + "\"";
      if (entry.keys.empty()) {
        document += "/>\n";
        continue;
      }
      document += ">\n";
      for (const KeyEvent& key : entry.keys) {
        document += "      <Key>" + escapeXml(formatKeyText(key)) + "</Key>\n";
      }
      document += "    </Command>\n";
    }
    document += "  </Category>\n";
  }
  document += "</Commands>\n";
  return document;
}

}  // namespace

bool readCommandFile(CommandFile& file, IByteStream& stream, const char* fileName) {
  const std::unique_ptr<XmlElement> root =
      readXml(stream, "Key-mapping document", fileName != nullptr ? fileName : "", kMaxCommandFileBytes);
  if (root == nullptr || root->name != "Commands") {
    return false;
  }
  CommandFile read;
  read.name = root->attribute("name");
  if (read.name.empty()) {
    read.name = baseName(fileName);
  }
  for (const auto& category : root->children) {
    // Elements with another name or without a name attribute are passed over, and the rest of the
    // document is still read.
    if (category->name != "Category" || category->attribute("name").empty()) {
      continue;
    }
    for (const auto& command : category->children) {
      if (command->name != "Command" || command->attribute("name").empty()) {
        continue;
      }
      CommandFileEntry entry{category->attribute("name"), command->attribute("name"),
                             category->attribute("title"), command->attribute("title"),
                             command->attribute("arguments"), readFlags(command->attribute("flags")), {}};
      for (const auto& key : command->children) {
        KeyEvent event;
        // A key that cannot be parsed costs only itself; the command is added even when no key
        // remains.
        if (key->name == "Key" && parseKeyText(event, key->text)) {
          entry.keys.push_back(event);
        }
      }
      read.commands.push_back(std::move(entry));
    }
  }
  file = std::move(read);
  return true;
}

bool readCommandFile(CommandFile& file, const IUrlBase& location) {
  IByteStream* stream = QELGetFileSystem()->openStream(location, FileOpenMode::kReadFile, 0);
  if (stream == nullptr) {
    return false;
  }
  const bool read = readCommandFile(file, *stream, posixPath(location).c_str());
  stream->release();
  return read;
}

bool writeCommandFile(const IUrlBase& location, const CommandFile& file) {
  const std::string path = posixPath(location);
  if (path.empty()) {
    return false;
  }
  IUrlBase* partial = nullptr;
  location.clone(partial);
  if (partial == nullptr) {
    return false;
  }
  partial->fromPosixPath((path + ".part").c_str(), IUrlBase::kFile);
  IFileSystem* files = QELGetFileSystem();
  const std::string document = render(file);
  bool written = false;
  if (IByteStream* stream = files->openStream(*partial, FileOpenMode::kCreateFile, 0)) {
    // A short write counts as a failure, so a truncated document never replaces the old file. The
    // stream is released before the replacement starts.
    written = stream->write(document.data(), static_cast<int>(document.size())) == static_cast<int>(document.size());
    stream->release();
  }
  if (written) {
    written = files->replaceFile(location, *partial, 0);
  }
  if (!written) {
    // Reached when opening, writing or replacing failed, so that no partial file stays behind.
    files->removeFile(*partial, 0);
  }
  partial->release();
  return written;
}

}  // namespace QEL
