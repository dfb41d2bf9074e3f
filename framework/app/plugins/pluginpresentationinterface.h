// IPluginPresentation: how the user wants each plug-in class presented
// (folder, favourite, last use, flags, free attributes) and the sort and
// favourite folders per category. Published in the object table under
// "PluginPresentation".
#pragma once

#include <cstdint>

#include "foundation/containers/iterator.h"
#include "foundation/text/mutablecstring.h"
#include "foundation/text/string.h"
#include "foundation/text/variant.h"

namespace QEL {

class IPluginPresentation : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0x06DFD7C4, 0x29BD, 0x413A, 0x834D, 0x3F0DC5CDDDD2);

  virtual bool isMarked(const UID& classID) = 0;                                   // 3
  virtual void setMarked(const UID& classID, bool state) = 0;                      // 4
  virtual bool isFavorite(const UID& classID) = 0;                                 // 5
  virtual void getFavoritePath(String& path, const UID& classID) = 0;              // 6
  // 7: false clears the favourite and its path whatever path says.
  virtual void setFavorite(const UID& classID, bool state, const String& path) = 0;
  virtual void addFavoriteFolder(const String& category, const String& folder) = 0;     // 8
  virtual void removeFavoriteFolder(const String& category, const String& folder) = 0;  // 9
  virtual void moveFavoriteFolder(const String& category, const String& from, const String& to) = 0;  // 10
  virtual void renameFavoriteFolder(const String& category, const String& folder,
                                    const String& newName) = 0;                        // 11
  // 12: over the category's folders (Boxed::String items); one reference for the caller.
  virtual IIterator* newFavoriteFolderIterator(const String& category) = 0;
  virtual bool hasFavoriteFolder(const String& category, const String& folder) = 0;     // 13
  virtual int64_t getLastUsage(const UID& classID) = 0;                                // 14: 0 = never
  virtual void markUsed(const UID& classID) = 0;                                       // 15
  virtual bool isFiltered(const UID& classID) = 0;                                     // 16
  virtual void setFiltered(const UID& classID, bool state) = 0;                        // 17
  virtual bool getAttribute(Variant& value, const UID& classID, const MutableCString& name) = 0;  // 18
  virtual void setAttribute(const UID& classID, const MutableCString& name, const Variant& value) = 0;  // 19
  virtual void removeAttribute(const UID& classID, const MutableCString& name) = 0;   // 20
  // 21: without a record, the class's default path (nothing is recorded).
  virtual void getSortPath(String& path, const UID& classID) = 0;
  virtual void setSortPath(const UID& classID, const String& path) = 0;                // 22
  virtual void addSortFolder(const String& category, const String& folder) = 0;        // 23
  virtual void removeSortFolder(const String& category, const String& folder) = 0;     // 24
  virtual void moveSortFolder(const String& category, const String& from, const String& to) = 0;  // 25
  virtual void renameSortFolder(const String& category, const String& folder, const String& newName) = 0;  // 26
  virtual IIterator* newSortFolderIterator(const String& category) = 0;                // 27
  virtual bool hasSortFolder(const String& category, const String& folder) = 0;        // 28
  virtual void resetAll() = 0;                                                         // 29
  virtual void reload() = 0;                                                           // 30
  // 31: false when the document could not be written (the file on disk is
  // then the one before), or when a document that failed to load is kept.
  virtual bool storeSettings() = 0;

 protected:
  ~IPluginPresentation() = default;
};

}  // namespace QEL
