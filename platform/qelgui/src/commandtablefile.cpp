// Command files: reading descriptions and key mappings, and writing the
// user's mapping.
#include <algorithm>

#include "commandtable.h"
#include "guitext.h"
#include "qel/filesystem.h"
#include "qel/filetypes.h"

namespace QEL {

namespace {

const FileTypeRecord kCommandFileType{"Command Table", "xml", "text/xml"};

}  // namespace

// The file is read whole into a local before apply, so a failed read leaves commands, keys and
// scheme name as they were.
tresult CommandTable::loadCommands(const IUrlBase& location, int flags) {
  CommandFile file;
  if (!readCommandFile(file, location)) {
    return kResultFailed;
  }
  apply(file, flags);
  return kResultOk;
}

tresult CommandTable::loadCommandsFromStream(IByteStream& stream, const char* name, int flags) {
  CommandFile file;
  if (!readCommandFile(file, stream, name)) {
    return kResultFailed;
  }
  apply(file, flags);
  return kResultOk;
}

// Registers the commands that are new, then maps keys. The second loop covers every command in the
// file, so one already listed keeps its texts and flags but still gains the file's keys.
void CommandTable::apply(const CommandFile& file, int flags) {
  for (const CommandFileEntry& command : file.commands) {
    // The null character keeps category and name apart: without it "ab" with "c" and "a" with "bc"
    // would give the same lookup key.
    if (positions_.count(command.category + '\0' + command.name) != 0) {
      continue;
    }
    IStringObject* displayCategory = command.categoryTitle.empty() ? nullptr : makeString(command.categoryTitle);
    IStringObject* displayName = command.title.empty() ? nullptr : makeString(command.title);
    CommandDescription description;
    description.category = command.category.c_str();
    description.name = command.name.c_str();
    description.arguments = command.arguments.c_str();
    description.displayCategory = displayCategory;
    description.displayName = displayName;
    description.flags = command.flags;
    registerCommand(&description);
    // A table entry retains the titles it keeps, so only the reference obtained above is given up
    // here.
    if (displayCategory != nullptr) {
      displayCategory->release();
    }
    if (displayName != nullptr) {
      displayName->release();
    }
  }
  // Must come before the binding below. With kApplyScheme the file's keys replace the whole
  // mapping; without it they are added to the current one.
  if ((flags & kApplyScheme) != 0) {
    bindings_.clear();
    scheme_ = file.name;
  }
  for (const CommandFileEntry& command : file.commands) {
    for (const KeyEvent& key : command.keys) {
      bind(command.category, command.name, key);
    }
  }
}

CommandFile CommandTable::snapshot() const {
  CommandFile file;
  file.name = scheme_;
  // The result points into file.commands and is valid only until the next push_back, so it is used
  // at once.
  const auto find = [&file](const std::string& category, const std::string& name) -> CommandFileEntry* {
    for (CommandFileEntry& entry : file.commands) {
      if (entry.category == category && entry.name == name) {
        return &entry;
      }
    }
    return nullptr;
  };
  for (const auto& listed : commands_) {
    const CommandDescription& description = listed->description();
    CommandFileEntry entry;
    entry.category = description.category;
    entry.name = description.name;
    entry.categoryTitle = toUtf8(description.displayCategory);
    entry.title = toUtf8(description.displayName);
    entry.arguments = description.arguments;
    entry.flags = description.flags;
    file.commands.push_back(std::move(entry));
  }
  for (const Binding& binding : bindings_) {
    CommandFileEntry* entry = find(binding.category, binding.name);
    if (entry == nullptr) {
      // A command with keys but no listing gets an entry at its first key; its later keys find
      // that entry and join it.
      file.commands.push_back(CommandFileEntry{binding.category, binding.name, {}, {}, {}, 0, {}});
      entry = &file.commands.back();
    }
    entry->keys.push_back(binding.key);
  }
  return file;
}

bool CommandTable::saveKeyMapping(const IUrlBase& location) { return writeCommandFile(location, snapshot()); }

IStringObject* CommandTable::createSchemeName(int /*flags*/) { return makeString(scheme_); }

const FileTypeRecord* CommandTable::getKeyMappingFileType() const { return &kCommandFileType; }

}  // namespace QEL
