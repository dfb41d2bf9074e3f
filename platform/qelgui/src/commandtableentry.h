// One command listed in the command table, holding its own copies of the
// texts it was registered with.
#pragma once

#include <string>

#include "qel/commands.h"

namespace QEL {

class CommandTableEntry final {
 public:
  explicit CommandTableEntry(const CommandDescription& source);
  ~CommandTableEntry();

  CommandTableEntry(const CommandTableEntry&) = delete;
  CommandTableEntry& operator=(const CommandTableEntry&) = delete;

  // Takes the source's texts and flags in place of the current ones.
  void assign(const CommandDescription& source);

  // The texts point into this entry: valid until the next assign.
  const CommandDescription& description() const { return description_; }

 private:
  void refreshDescription();

  std::string category_;
  std::string name_;
  std::string arguments_;
  std::string englishName_;
  IStringObject* displayCategory_ = nullptr;
  IStringObject* displayName_ = nullptr;
  uint32_t flags_ = 0;
  CommandDescription description_;
};

}  // namespace QEL
