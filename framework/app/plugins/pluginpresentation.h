// PluginPresentation: the process-wide IPluginPresentation, kept in the
// settings document "PluginPresentation" of the application's settings folder.
#pragma once

#include <cstdint>

#include "foundation/containers/objectarray.h"
#include "foundation/containers/objecthashtable.h"
#include "foundation/object/object.h"
#include "app/plugins/pluginpresentationinterface.h"
#include "app/plugins/sortfoldertable.h"

namespace QEL {

class IUrl;

// Clears the process-wide instance pointer when the instance itself goes.
class PluginPresentationInstanceGuard {
 protected:
  ~PluginPresentationInstanceGuard();
};

class PluginPresentation : public Object, public IPluginPresentation, public PluginPresentationInstanceGuard {
 public:
  class PlugInfo;
  class PlugSortFolderList;
  class ClassFilter;

  static constexpr int kIndexBuckets = 512;
  static constexpr const char* kSettingsName = "PluginPresentation";

  // The process-wide presentation: made once in the main module (and handed
  // to the registry's objects released at exit), found in the object table
  // in any other module. Borrowed; null when it cannot be had.
  static IPluginPresentation* instance();
  // The object behind instance() in this module, or null.
  static PluginPresentation* existing();
  // Forgets the cached interface (the terminate hook; tests).
  static void clearCachedInstance();

  // Empty tables, then the settings are read (restoreSettings).
  PluginPresentation();
  // Where the document lives (null: the settings folder's default). Tests
  // and the default-settings resource use it; the object reads nothing.
  explicit PluginPresentation(IUrl* location, IUrl* defaultsLocation = nullptr);

  // IUnknown: IPluginPresentation shares the object's one count.
  tresult queryInterface(const UID& interfaceId, void** obj) override;
  uint32_t retain() override { return Object::retain(); }
  uint32_t release() override { return Object::release(); }

  // IPluginPresentation
  bool isMarked(const UID& classID) override;
  void setMarked(const UID& classID, bool state) override;
  bool isFavorite(const UID& classID) override;
  void getFavoritePath(String& path, const UID& classID) override;
  void setFavorite(const UID& classID, bool state, const String& path) override;
  void addFavoriteFolder(const String& category, const String& folder) override;
  void removeFavoriteFolder(const String& category, const String& folder) override;
  void moveFavoriteFolder(const String& category, const String& from, const String& to) override;
  void renameFavoriteFolder(const String& category, const String& folder, const String& newName) override;
  IIterator* newFavoriteFolderIterator(const String& category) override;
  bool hasFavoriteFolder(const String& category, const String& folder) override;
  int64_t getLastUsage(const UID& classID) override;
  void markUsed(const UID& classID) override;
  bool isFiltered(const UID& classID) override;
  void setFiltered(const UID& classID, bool state) override;
  bool getAttribute(Variant& value, const UID& classID, const MutableCString& name) override;
  void setAttribute(const UID& classID, const MutableCString& name, const Variant& value) override;
  void removeAttribute(const UID& classID, const MutableCString& name) override;
  void getSortPath(String& path, const UID& classID) override;
  void setSortPath(const UID& classID, const String& path) override;
  void addSortFolder(const String& category, const String& folder) override;
  void removeSortFolder(const String& category, const String& folder) override;
  void moveSortFolder(const String& category, const String& from, const String& to) override;
  void renameSortFolder(const String& category, const String& folder, const String& newName) override;
  IIterator* newSortFolderIterator(const String& category) override;
  bool hasSortFolder(const String& category, const String& folder) override;
  void resetAll() override;
  void reload() override;
  bool storeSettings() override;

  // Reads the document (and the defaults' sort paths when they are newer).
  // False when a document that exists could not be loaded; the presentation
  // then stays empty and storeSettings leaves that file alone.
  bool restoreSettings();

  // The path a class is sorted into before the user moves it: its
  // "Class:Folder" attribute and sub-category below the top-level segment.
  static String defaultSortPath(const UID& classID);

  // The record of the class, or null.
  PlugInfo* findInfo(const UID& classID) const;
  // The record of the class, made (with the default sort path) when missing.
  PlugInfo* findOrCreateInfo(const UID& classID);

  const ObjectArray& getInfos() const { return plugins; }
  SortFolderTable& getSortFolders() { return sortFolders; }
  SortFolderTable& getFavoriteFolders() { return favoriteFolders; }
  int32_t getFormatVersion() const { return formatVersion; }
  // Whether the last restore found a document it could not load.
  bool hasUnloadedDocument() const { return documentUnloaded; }

  IPluginPresentation* asPresentation() { return this; }

 protected:
  // Stores the settings first.
  ~PluginPresentation() override;

 private:
  struct FolderAccessor;
  static const FolderAccessor sortAccessor;
  static const FolderAccessor favoriteAccessor;

  void addFolder(SortFolderTable& table, const String& category, const String& folder);
  IIterator* newFolderIterator(SortFolderTable& table, const String& category);
  bool hasFolder(const FolderAccessor& accessor, const String& category, const String& folder);
  void removeFolder(const FolderAccessor& accessor, const String& category, const String& folder);
  void moveFolder(const FolderAccessor& accessor, const String& category, const String& from, const String& to);
  void renameFolder(const FolderAccessor& accessor, const String& category, const String& folder,
                    const String& newName);

  void mergeDefaults(int32_t storedVersion);
  IUrl* documentLocation();
  IUrl* defaultsDocumentLocation();

  ObjectArray plugins;
  ObjectHashTable index;
  SortFolderTable sortFolders;
  SortFolderTable favoriteFolders;
  int32_t formatVersion = 1;
  IUrl* location = nullptr;
  IUrl* defaultsLocation = nullptr;
  bool documentUnloaded = false;
};

// Tells the observers of "QEL.PlugIns" that something of the class changed
// ("PluginPresentationChanged" with what, then the class's category).
// Nothing is sent for a class that the plug-in manager does not know.
void signalPlugInPresentationChanged(const UID& classID, const char* what);

// Further services that the presentation's module hooks publish in the
// object table right after the presentation (and withdraw with it). get
// answers the service's interface in this module (borrowed; null: none);
// forget clears what the service caches. Register from a static initialiser.
struct PublishedPlugInService {
  IUnknown* (*get)();
  void (*forget)();
  UID interfaceID;
  const char* name;
};
bool addPublishedPlugInService(const PublishedPlugInService& service);

// The module hooks "PluginPresentation" (init, priority 100) and its
// terminate hook (priority 1000). In a module other than the application
// the init does nothing and the exit only forgets cached pointers.
bool initPluginPresentation();
void exitPluginPresentation();

}  // namespace QEL
