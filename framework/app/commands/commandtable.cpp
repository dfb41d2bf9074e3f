/*
 * Tests one table row against a request, category first, so a row without category matches
 * nothing, whatever its name.
 */
#include "app/commands/commandtable.h"

#include <cstring>

namespace QEL {

bool commandRowMatches(const char* rowCategory, const char* rowName, const CommandMsg& msg) {
  if (rowCategory == nullptr || std::strcmp(rowCategory, msg.categoryText()) != 0) {
    return false;
  }
  return rowName == nullptr || rowName[0] == '\0' || std::strcmp(rowName, msg.nameText()) == 0;
}

}  // namespace QEL
