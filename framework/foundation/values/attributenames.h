// AttributeNames: the shared texts of attribute names.
#pragma once

#include <cstdint>

#include "foundation/text/mutablecstring.h"

namespace QEL {

// Entries with the same name share one text. A text stays in the table only
// while some entry uses it, so names read from outside documents cannot
// pile up for the life of the process. Safe to use from any thread.
class AttributeNames {
 public:
  AttributeNames() = delete;

  // Where the table keeps one text; null for the empty name.
  using Token = const void*;

  // The shared text equal to text, counted as one more user, and the token
  // that gives the use back; the empty name (also for null) is never counted.
  static MutableCString acquire(const char* text, Token& token);
  // Ends one use of a text handed out by acquire with this token; the last
  // use removes it. No search: a list freeing thousands of entries would
  // otherwise look each name up again.
  static void release(Token token);

  // How many distinct names are in use.
  static int count();

  // Counts renames of entries, so that indexes by name can tell that a name
  // they hold may be gone.
  static void noteRename();
  static uint64_t renameCount();
};

}  // namespace QEL
