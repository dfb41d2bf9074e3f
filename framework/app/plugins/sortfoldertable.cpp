/*
 * Keeps the category lists in an inner owning array, filled on demand by getFolderList or from
 * storage by loadLists.
 */
#include "app/plugins/sortfoldertable.h"

#include "app/plugins/sortfolderlist.h"
#include "foundation/storage/attributes.h"

namespace QEL {

SortFolderTable::SortFolderTable() { lists.setOwning(true); }

SortFolderList* SortFolderTable::getFolderList(const String& category) {
  for (ArrayIterator iterator = lists.makeIterator(); !iterator.done();) {
    Object* item = iterator.next();
    if (item != nullptr && item->canCast(SortFolderList::metaClass)) {
      auto* list = static_cast<SortFolderList*>(item);
      // loadLists merges nothing, so of two lists named "A" the first answers here and the second
      // shows only in getLists.
      if (list->getName() == category) {
        return list;
      }
    }
  }
  Object* made = listClass != nullptr ? listClass->createObject() : new SortFolderList;
  if (made == nullptr) {
    return nullptr;
  }
  // The configured class may make another type, so this check must precede the cast.
  if (!made->canCast(SortFolderList::metaClass)) {
    made->release();
    return nullptr;
  }
  auto* list = static_cast<SortFolderList*>(made);
  list->setName(category);
  // The owning array takes over the creation reference; after a failed add it is still held here.
  if (!lists.add(list)) {
    list->release();
    return nullptr;
  }
  return list;
}

bool SortFolderTable::loadLists(Attributes& attributes) {
  lists.setOwning(true);
  while (Object* list = attributes.unqueueObject(MutableCString(), SortFolderList::metaClass)) {
    if (!lists.add(list)) {
      list->release();
    }
  }
  return true;
}

void SortFolderTable::removeAll() {
  lists.removeAll();
  ObjectArray::removeAll();
}

}  // namespace QEL
