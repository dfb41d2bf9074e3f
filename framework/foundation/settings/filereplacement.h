// FileReplacement: a save that writes a temporary file next to the target
// and then puts it in the target's place.
#pragma once

#include "foundation/text/string.h"

namespace QEL {

class IUrl;

// A save that fails (or a full disk) leaves the old file whole: the new
// content only takes the target's name once it is complete. The temporary
// name ("tempfile-" and a UID) is one no other save picks at the same time.
// Lives on the stack of one save.
class FileReplacement {
 public:
  // Temporary files of saves that died are removed once they are this old;
  // younger ones may belong to a save of another process still at work.
  static constexpr int kStaleSeconds = 10 * 60;

  explicit FileReplacement(const IUrl& target);
  // Removes the temporary file unless it took the target's place.
  ~FileReplacement();

  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // Where to write the new content; null without memory.
  IUrl* getTemporary() const { return temporary; }
  // Puts the temporary file in the target's place (keeping the target's
  // mode and owner, and writing through a symbolic link). Call once the
  // stream on the temporary file is closed.
  bool commit();

  // Removes the temporary files that saves which died left next to target.
  static void removeStale(const IUrl& target);
  // Whether name is one this class gives its temporary files.
  static bool isTemporaryName(const String& name);

 private:
  const IUrl& target;
  IUrl* temporary = nullptr;
  bool committed = false;
};

}  // namespace QEL
