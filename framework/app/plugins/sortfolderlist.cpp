#include "app/plugins/sortfolderlist.h"

#include <vector>

#include "app/plugins/folderpath.h"

namespace QEL {

QEL_DEFINE_CLASS(SortFolderList, StringList, nullptr);

SortFolderList::SortFolderList(const SortFolderList& other) : StringList(other), name(other.name) {}

namespace {

// The entries strictly below the folder, in list order (repeated entries repeat).
std::vector<String> entriesBelow(const SortFolderList& list, const String& folder) {
  std::vector<String> below;
  for (int i = 0; i < list.count(); ++i) {
    const String entry = list.at(i);
    if (!(entry == folder) && isFolderOrBelow(entry, folder)) {
      below.push_back(entry);
    }
  }
  return below;
}

}  // namespace

void SortFolderList::removeFolder(const String& folder) {
  remove(folder);
  const std::vector<String> below = entriesBelow(*this, folder);
  for (const String& entry : below) {
    remove(entry);
  }
}

void SortFolderList::renameFolder(const String& from, const String& to) {
  remove(from);
  // The top level is no folder of its own: moving onto it lifts the
  // sub-folders up instead of listing an empty path.
  if (!to.isEmpty() && !contains(to)) {
    add(to);
  }
  const std::vector<String> below = entriesBelow(*this, from);
  for (const String& old : below) {
    String moved = to;
    if (to.isEmpty()) {
      // Without the "/" that joined it to the old folder.
      moved = textAfter(old, from.length() + 1);
    } else {
      moved.append(textAfter(old, from.length()));
    }
    remove(old);
    if (!contains(moved)) {
      add(moved);
    }
  }
}

}  // namespace QEL
