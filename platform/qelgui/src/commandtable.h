// The process-wide command table: the listed commands and the handlers that
// carry requests out. It is never destroyed, so that a handler removing
// itself from a static destructor still finds it.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "commandfile.h"
#include "commandtableentry.h"
#include "qel/commands.h"

namespace QEL {

class CommandTable final : public ICommandTable {
 public:
  static CommandTable& instance();

  // Every listed command, then every command that only has keys, each with
  // its keys: what the user's mapping file and the key editor hold.
  CommandFile snapshot() const;

  tresult queryInterface(const UID& requested, void** obj) override;
  uint32_t retain() override { return 1; }
  uint32_t release() override { return 1; }

  tresult addHandler(ICommandHandler* handler) override;
  tresult removeHandler(ICommandHandler* handler) override;
  bool interpretCommand(const CommandMsg& msg, bool run) override;
  tresult registerCommand(const CommandDescription* description) override;
  int countCommands() const override;
  const CommandDescription* getCommand(int index) const override;
  tresult loadCommands(const IUrlBase& location, int flags) override;
  tresult loadCommandsFromStream(IByteStream& stream, const char* name, int flags) override;
  bool saveKeyMapping(const IUrlBase& location) override;
  IStringObject* createSchemeName(int flags) override;
  const FileTypeRecord* getKeyMappingFileType() const override;
  tresult addKey(const char* category, const char* name, const KeyEvent& key) override;
  tresult removeKeys(const char* category, const char* name) override;
  int countKeys(const char* category, const char* name) const override;
  bool getKey(KeyEvent& key, const char* category, const char* name, int index) const override;
  bool findKey(const KeyEvent& key, const char** category, const char** name) const override;
  bool interpretKey(const KeyEvent& key) override;

 private:
  CommandTable() = default;
  ~CommandTable() = default;

  struct Binding {
    std::string category;
    std::string name;
    KeyEvent key;
  };

  bool isRegistered(const ICommandHandler* handler) const;
  void apply(const CommandFile& file, int flags);
  void bind(const std::string& category, const std::string& name, const KeyEvent& key);

  // In the order added.
  std::vector<ICommandHandler*> handlers_;
  // In registration order; an entry keeps its place when registered again.
  std::vector<std::unique_ptr<CommandTableEntry>> commands_;
  // Position in commands_ by category and name.
  std::unordered_map<std::string, size_t> positions_;
  // In the order mapped; a key belongs to one command at most.
  std::vector<Binding> bindings_;
  std::string scheme_;
};

}  // namespace QEL
