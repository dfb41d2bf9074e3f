// Static command tables: the rows with which an owner (the application, the
// debug menu) maps command categories and names to its member operations,
// and the walk that finds the row for a request.
#pragma once

#include <cstdint>

#include "app/commands/commandmsg.h"

namespace QEL {

// Row flags besides bit 0, which travels with the command to the GUI
// library's command table.
namespace CommandRowFlags {
// Keeps the row out of the list of statically registered commands.
constexpr uint32_t kNotListed = 1u << 2;
}  // namespace CommandRowFlags

// One row of an owner's table. A table is a static array ended by a row
// whose category is null.
template <class Owner>
struct CommandTableRow {
  using Handler = bool (Owner::*)(const CommandMsg& msg);

  const char* category;
  // Empty (or null): the row takes every name of its category.
  const char* name;
  Handler handler;
  // Bytes added to the owner's address before the handler is called.
  int32_t adjust;
  uint32_t flags;
  // Comma-separated names of the arguments the command takes, or null.
  const char* arguments;
};

// Whether a row of the category and name takes the request: both texts equal
// byte for byte ("file" is not "File"), an empty row name taking any name.
bool commandRowMatches(const char* rowCategory, const char* rowName, const CommandMsg& msg);

// Offers the request to the first row that matches it, and only to that one:
// true when its handler carried the command out. False when no row matches
// or the handler declines, so that the owner can offer the command on.
template <class Owner>
bool interpretCommandTable(Owner& owner, const CommandTableRow<Owner>* rows, const CommandMsg& msg) {
  if (rows == nullptr) {
    return false;
  }
  for (const CommandTableRow<Owner>* row = rows; row->category != nullptr; ++row) {
    if (!commandRowMatches(row->category, row->name, msg)) {
      continue;
    }
    if (row->handler == nullptr) {
      return false;
    }
    Owner* target = reinterpret_cast<Owner*>(reinterpret_cast<char*>(&owner) + row->adjust);
    return (target->*(row->handler))(msg);
  }
  return false;
}

}  // namespace QEL
