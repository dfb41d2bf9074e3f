// StaticCommandList: the commands that the framework declares in static
// tables, collected before the program's entry point and handed to the GUI
// library's command table at start-up, so that menus, key bindings and the
// command editor list them. Carrying a command out still goes through the
// handlers' own tables.
#pragma once

#include <cstdint>

#include "app/commands/commandtable.h"

namespace QEL {

class IAttributeList;
class MutableCString;
class String;

class StaticCommandList {
 public:
  // One listed command. The texts are the static table's, not copied.
  struct Entry {
    const char* category;
    const char* name;
    const char* arguments;  // null when the row has none
    uint32_t flags;
    Entry* next;
    Entry* previous;
  };

  // The one list of the process, made on the first call.
  static StaticCommandList& instance();

  StaticCommandList() = default;
  StaticCommandList(const StaticCommandList&) = delete;
  StaticCommandList& operator=(const StaticCommandList&) = delete;
  virtual ~StaticCommandList();

  // Appends the rows of a table in order, up to the row without category;
  // a row without name or with CommandRowFlags::kNotListed is skipped.
  template <class Owner>
  void addTable(const CommandTableRow<Owner>* rows) {
    for (const CommandTableRow<Owner>* row = rows; row != nullptr && row->category != nullptr; ++row) {
      addRow(row->category, row->name, row->arguments, row->flags);
    }
  }
  // The same for one row; false when it is skipped.
  bool addRow(const char* category, const char* name, const char* arguments, uint32_t flags);

  // Hands every listed command, with its category and name translated in
  // the scope "Command", to the GUI library's command table. Calling it
  // again registers them again.
  void registerAll() const;

  const Entry* first() const { return head; }
  int count() const;

 private:
  Entry* head = nullptr;
  Entry* tail = nullptr;
};

// Reads a named string argument of a command: false (out unchanged) when
// there are no arguments or none of the name; otherwise true, and out is
// the string, or empty when the argument holds anything but a string.
bool getStringArgument(IAttributeList* arguments, const MutableCString& name, String& out);

}  // namespace QEL
