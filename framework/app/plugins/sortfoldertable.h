// SortFolderTable: one SortFolderList per category, made on demand.
#pragma once

#include "foundation/containers/objectarray.h"

namespace QEL {

class Attributes;
class SortFolderList;
class String;

// An ObjectArray by interface that stays empty itself: the lists live in an
// inner owning array, so callers that walk the table as a container see
// nothing they could release.
class SortFolderTable : public ObjectArray {
 public:
  SortFolderTable();
  // Public so that classes can embed one.
  ~SortFolderTable() override = default;

  // The record lists are made from (a SortFolderList class); null: plain SortFolderList.
  const MetaClass* getListClass() const { return listClass; }
  void setListClass(const MetaClass* record) { listClass = record; }

  // The first list of the category (string equality), made and appended when
  // there is none. Borrowed: the table keeps it. Null only when the list
  // class makes no SortFolderList or without memory.
  SortFolderList* getFolderList(const String& category);
  // Appends the SortFolderList objects queued under the empty name; other
  // values are passed over. Nothing is merged. True.
  bool loadLists(Attributes& attributes);

  // The lists in order, for their owner to store.
  const ObjectArray& getLists() const { return lists; }

  // Empties the inner array, releasing the lists.
  void removeAll() override;

 private:
  ObjectArray lists;
  const MetaClass* listClass = nullptr;
};

}  // namespace QEL
