// SortFolderList: the folder paths that exist in one category, empty
// folders included.
#pragma once

#include "foundation/containers/stringlist.h"

namespace QEL {

class SortFolderList : public StringList {
  QEL_DECLARE_CLASS(SortFolderList)
 public:
  SortFolderList() = default;
  // Copies the entries, shares the name.
  SortFolderList(const SortFolderList& other);

  // The category the list belongs to.
  const String& getName() const { return name; }
  void setName(const String& text) { name = text; }

  // Removes the folder and every folder below it.
  void removeFolder(const String& folder);
  // Puts the folder and every folder below it under the new path; a folder
  // that exists there already is merged (never listed twice). The paths are
  // taken as they are: callers pass normalized ones.
  void renameFolder(const String& from, const String& to);

  Object* clone() const override { return new SortFolderList(*this); }

 protected:
  ~SortFolderList() override = default;

 private:
  String name;
};

}  // namespace QEL
