/*
 * Keeps the user's view of the plug-in classes (marks, favorites, filters, last usage and folder
 * paths) and stores it in a settings document. A record is found by class ID through an index over
 * the owned array and is made on the first change to a class. Folder operations are written once
 * and reach either the sort or the favorite paths through an accessor. Loading fills the array,
 * lists and index first and then merges shipped defaults; destruction stores everything before it
 * clears the tables. One instance lives in the main module, and other modules look up its
 * published interface.
 */
#include "app/plugins/pluginpresentation.h"

#include "app/identifiers/applicationidentifiers.h"
#include "app/plugins/folderpath.h"
#include "app/plugins/pluginclass.h"
#include "app/plugins/plugininfo.h"
#include "app/plugins/publishedinterface.h"
#include "foundation/base/ownedpointers.h"
#include "foundation/messaging/message.h"
#include "foundation/messaging/signalsink.h"
#include "foundation/object/runtimeregistry.h"
#include "foundation/object/systemidentifiers.h"
#include "foundation/settings/settingssection.h"
#include "foundation/settings/xmlsettings.h"
#include "foundation/storage/attributes.h"
#include "foundation/text/textoutput.h"
#include "foundation/urls/url.h"
#include "qel/filesystem.h"
#include "qel/objecttable.h"
#include "qel/plugins.h"
#include "qel/systemservice.h"

namespace QEL {

namespace {

constexpr const char* kFormatSection = "format";
constexpr const char* kPluginsSection = "plugins";
constexpr const char* kFoldersSection = "folders";
constexpr const char* kFavoriteFoldersSection = "favoriteFolders";
constexpr const char* kVersionKey = "version";

// theInstance is set only where the object is made, in the main module. cachedInterface is what
// callers get, and in other modules it points to the published object.
PluginPresentation* theInstance = nullptr;
IPluginPresentation* cachedInterface = nullptr;

// The text after the first "/"; empty when there is none.
String afterFirstSlash(const String& text) {
  // "Dynamics/Comp/Bus" gives "Comp/Bus"; "Dynamics" gives an empty text.
  const char16_t* characters = text.characters();
  for (int i = 0; i < text.length(); ++i) {
    if (characters[i] == u'/') {
      return textAfter(text, i + 1);
    }
  }
  return String();
}

// The class IDs of the plug-in manager's classes of the category, in list
// order. The list is live, so it is read one class at a time.
template <class Visit>
void forEachClassOf(const String& category, Visit visit) {
  IPlugInManager* manager = QELGetPlugInManager();
  if (manager == nullptr) {
    return;
  }
  IPlugInClassList* classes =
      manager->getClassesOfCategory(MutableCString::fromString(category, kEncodingUtf8).str());
  if (classes == nullptr) {
    return;
  }
  // The count is asked for again in each pass, since the list can change while it is being read.
  for (int i = 0; i < classes->count(); ++i) {
    if (IPlugInClassDescription* description = classes->getClass(i)) {
      // The ID is copied, so the visitor does not depend on the description while it works.
      const ::QEL::UID classID = description->getClassID();
      visit(classID);
    }
  }
}

// A missing section gives null, which ends the reading loops at once. The caller owns a returned
// object and must add it to an owning array or release it.
Object* takeQueued(Attributes* section, const MetaClass& record) {
  return section != nullptr ? section->unqueueObject(MutableCString(), record) : nullptr;
}

}  // namespace

// How the folder operations read and write the path of one class.
struct PluginPresentation::FolderAccessor {
  // The getter is a member function, but the setter is a plain function with the presentation
  // passed in, so that the favorite variant can supply the extra state argument of setFavorite.
  void (PluginPresentation::*get)(String& path, const ::QEL::UID& classID);
  void (*set)(PluginPresentation& presentation, const ::QEL::UID& classID, const String& path);
  SortFolderTable PluginPresentation::*table;
};

const PluginPresentation::FolderAccessor PluginPresentation::sortAccessor = {
    &PluginPresentation::getSortPath,
    [](PluginPresentation& presentation, const ::QEL::UID& classID, const String& path) {
      presentation.setSortPath(classID, path);
    },
    &PluginPresentation::sortFolders};

const PluginPresentation::FolderAccessor PluginPresentation::favoriteAccessor = {
    &PluginPresentation::getFavoritePath,
    [](PluginPresentation& presentation, const ::QEL::UID& classID, const String& path) {
      // A path written through this accessor also sets the favorite flag.
      presentation.setFavorite(classID, true, path);
    },
    &PluginPresentation::favoriteFolders};

// ---------------------------------------------------------------------------
// The process-wide instance

PluginPresentationInstanceGuard::~PluginPresentationInstanceGuard() {
  // Runs as a base class destructor, after the body of the presentation's own destructor, so the
  // pointers stay valid while the settings are stored. The comparison keeps a separately
  // constructed presentation from clearing the process-wide one.
  if (theInstance != nullptr && static_cast<PluginPresentationInstanceGuard*>(theInstance) == this) {
    theInstance = nullptr;
    cachedInterface = nullptr;
  }
}

IPluginPresentation* PluginPresentation::instance() {
  if (cachedInterface != nullptr) {
    return cachedInterface;
  }
  // Only the application's copy of the framework owns the presentation.
  if (!isMainModule()) {
    // When nothing is published yet the cache stays null, so the next call searches again.
    cachedInterface = findPublishedInterface<IPluginPresentation>();
    return cachedInterface;
  }
  if (theInstance == nullptr) {
    // The constructor already reads the settings while theInstance is still null. Code that runs
    // during that reading must not call instance(), or it would make a second presentation.
    auto* made = new PluginPresentation;
    if (made == nullptr) {
      return nullptr;
    }
    theInstance = made;
    // Publishing the interface in the registry is what lets other modules find it.
    RuntimeRegistry::instance().addObject(made->asPresentation(), false);
  }
  cachedInterface = theInstance->asPresentation();
  return cachedInterface;
}

// Never makes the object, unlike instance(). Outside the main module it returns null, because
// theInstance is not set there.
PluginPresentation* PluginPresentation::existing() { return theInstance; }

// Drops only the cached pointer. The next instance() call returns the same object in the main
// module and searches the registry again in another one.
void PluginPresentation::clearCachedInstance() { cachedInterface = nullptr; }

// ---------------------------------------------------------------------------
// Construction

PluginPresentation::PluginPresentation() : PluginPresentation(nullptr, nullptr) { restoreSettings(); }

// Sets up the tables without reading anything. Given locations are retained; null ones are worked
// out on first use.
PluginPresentation::PluginPresentation(IUrl* documentLocation, IUrl* defaultsDocumentLocation) {
  // The array owns the records, so adding one hands over the reference from its creation.
  plugins.setOwning(true);
  sortFolders.setListClass(&PlugSortFolderList::metaClass);
  favoriteFolders.setListClass(&PlugSortFolderList::metaClass);
  assignRetained(location, documentLocation);
  assignRetained(defaultsLocation, defaultsDocumentLocation);
}

PluginPresentation::~PluginPresentation() {
  // Storing must come first: after resetAll the tables are empty and an empty document would be
  // written. The locations are released last because storing needs them.
  storeSettings();
  resetAll();
  releaseAndClear(location);
  releaseAndClear(defaultsLocation);
}

tresult PluginPresentation::queryInterface(const ::QEL::UID& interfaceId, void** obj) {
  if (obj != nullptr && interfaceId == IPluginPresentation::iid) {
    retain();
    *obj = static_cast<IPluginPresentation*>(this);
    return kResultOk;
  }
  return Object::queryInterface(interfaceId, obj);
}

// ---------------------------------------------------------------------------
// Records

PluginPresentation::PlugInfo* PluginPresentation::findInfo(const ::QEL::UID& classID) const {
  // The stack object serves only as a key. It matches because equality and hash use nothing but
  // the class ID.
  const PlugInfo key(classID);
  return static_cast<PlugInfo*>(index.find(&key));
}

// The writing methods come through here, so the first change to a class creates its record. That
// also fixes its sort path: the default is copied in now and is not worked out again later.
PluginPresentation::PlugInfo* PluginPresentation::findOrCreateInfo(const ::QEL::UID& classID) {
  if (PlugInfo* found = findInfo(classID)) {
    return found;
  }
  auto* made = new PlugInfo(classID);
  if (made == nullptr) {
    return nullptr;
  }
  made->setSortPath(defaultSortPath(classID));
  if (!plugins.add(made)) {
    // The array did not take the record, so the reference from its creation is still held here.
    made->release();
    return nullptr;
  }
  // Only records that the array has taken go into the index; otherwise a look-up could return a
  // released one.
  index.add(made);
  return made;
}

// Works out the folder of a class from its folder attribute, else from its sub-category. With
// sub-category "Dynamics/Comp", the folder "Dynamics/Bus" gives "Bus", the folder "Tools" stays
// "Tools", and no folder gives "Comp". A class the manager does not know gets an empty path.
String PluginPresentation::defaultSortPath(const ::QEL::UID& classID) {
  IPlugInManager* manager = QELGetPlugInManager();
  IPlugInClassDescription* description = manager != nullptr ? manager->getClassDescription(classID) : nullptr;
  if (description == nullptr) {
    return String();
  }
  String folder;
  Variant attribute;
  if (getClassAttribute(attribute, *description, Ids::ClassFolder)) {
    attribute.toText(folder);
  }
  const String subCategory(description->getSubCategory());
  // The top level of the sub-category is the category's own level in a
  // browser, so a folder that repeats it starts below it.
  if (topFolderSegment(subCategory) == topFolderSegment(folder)) {
    folder = afterFirstSlash(folder);
  }
  // This also catches a folder that was only the repeated top level: "Dynamics" became empty
  // above, so the rest of the sub-category is used.
  if (folder.isEmpty()) {
    folder = afterFirstSlash(subCategory);
  }
  return normalizeFolderPath(folder);
}

bool PluginPresentation::isMarked(const ::QEL::UID& classID) {
  // The reading methods use findInfo, so asking about a class never creates a record for it.
  const PlugInfo* info = findInfo(classID);
  return info != nullptr && info->hasFlag(PlugInfo::kMarked);
}

void PluginPresentation::setMarked(const ::QEL::UID& classID, bool state) {
  if (PlugInfo* info = findOrCreateInfo(classID)) {
    info->setFlag(PlugInfo::kMarked, state);
  }
}

bool PluginPresentation::isFavorite(const ::QEL::UID& classID) {
  const PlugInfo* info = findInfo(classID);
  return info != nullptr && info->hasFlag(PlugInfo::kFavorite);
}

void PluginPresentation::getFavoritePath(String& path, const ::QEL::UID& classID) {
  const PlugInfo* info = findInfo(classID);
  path = info != nullptr ? info->getFavoritePath() : String();
}

void PluginPresentation::setFavorite(const ::QEL::UID& classID, bool state, const String& path) {
  if (PlugInfo* info = findOrCreateInfo(classID)) {
    info->setFlag(PlugInfo::kFavorite, state);
    // Switching the favorite off also forgets its folder, so a later favorite does not return to
    // the old place.
    info->setFavoritePath(state ? path : String());
  }
}

int64_t PluginPresentation::getLastUsage(const ::QEL::UID& classID) {
  const PlugInfo* info = findInfo(classID);
  return info != nullptr ? info->getLastUsage() : 0;
}

void PluginPresentation::markUsed(const ::QEL::UID& classID) {
  PlugInfo* info = findOrCreateInfo(classID);
  if (info == nullptr) {
    return;
  }
  ISystemService* system = QELGetSystem();
  // Without a system service the time becomes 0, the same value that getLastUsage gives for a
  // class without a record.
  info->setLastUsage(system != nullptr ? system->getTime() : 0);
  // The signal goes out after the new time is set, so a receiver that asks for the last usage gets
  // the new value.
  signalPlugInPresentationChanged(classID, AppIds::usageChanged.str());
}

bool PluginPresentation::isFiltered(const ::QEL::UID& classID) {
  const PlugInfo* info = findInfo(classID);
  return info != nullptr && info->hasFlag(PlugInfo::kFiltered);
}

void PluginPresentation::setFiltered(const ::QEL::UID& classID, bool state) {
  if (PlugInfo* info = findOrCreateInfo(classID)) {
    info->setFlag(PlugInfo::kFiltered, state);
  }
}

bool PluginPresentation::getAttribute(Variant& value, const ::QEL::UID& classID, const MutableCString& name) {
  const PlugInfo* info = findInfo(classID);
  return info != nullptr && info->getAttributes().getAttribute(value, name);
}

void PluginPresentation::setAttribute(const ::QEL::UID& classID, const MutableCString& name, const Variant& value) {
  if (PlugInfo* info = findOrCreateInfo(classID)) {
    info->getAttributes().setAttribute(name, value, 0);
  }
}

void PluginPresentation::removeAttribute(const ::QEL::UID& classID, const MutableCString& name) {
  // Uses findInfo, since a class without a record has nothing to remove and should not get one.
  if (PlugInfo* info = findInfo(classID)) {
    info->getAttributes().removeAttribute(name);
  }
}

void PluginPresentation::getSortPath(String& path, const ::QEL::UID& classID) {
  const PlugInfo* info = findInfo(classID);
  // Without a record the default is worked out on each call and not kept, so it follows the
  // manager's description until the class is first changed.
  path = info != nullptr ? info->getSortPath() : defaultSortPath(classID);
}

void PluginPresentation::setSortPath(const ::QEL::UID& classID, const String& path) {
  if (PlugInfo* info = findOrCreateInfo(classID)) {
    // Paths are kept in normalized form because hasFolder compares them as plain text.
    info->setSortPath(normalizeFolderPath(path));
  }
}

// ---------------------------------------------------------------------------
// Folders

void PluginPresentation::addFolder(SortFolderTable& table, const String& category, const String& folder) {
  SortFolderList* list = table.getFolderList(category);
  if (list == nullptr) {
    return;
  }
  const String normalized = normalizeFolderPath(folder);
  // Checked in normalized form, so two spellings of the same folder do not give two entries.
  if (!list->contains(normalized)) {
    list->add(normalized);
  }
}

IIterator* PluginPresentation::newFolderIterator(SortFolderTable& table, const String& category) {
  SortFolderList* list = table.getFolderList(category);
  Iterator* iterator = list != nullptr ? list->newIterator() : nullptr;
  return iterator != nullptr ? iterator->asIterator() : nullptr;
}

// A folder exists when the list holds it or when a class lies directly in it, since default paths
// need no list entry. The folder is compared as given, so the caller must pass a normalized path.
bool PluginPresentation::hasFolder(const FolderAccessor& accessor, const String& category, const String& folder) {
  SortFolderList* list = (this->*accessor.table).getFolderList(category);
  if (list != nullptr && list->contains(folder)) {
    return true;
  }
  bool found = false;
  forEachClassOf(category, [&](const ::QEL::UID& classID) {
    // The visit cannot be stopped early, so the remaining classes are merely skipped once a match
    // is found.
    if (!found) {
      String path;
      (this->*accessor.get)(path, classID);
      found = path == folder;
    }
  });
  return found;
}

// Moves the affected classes to the parent folder and then takes the folder out of the list.
// Levels below it are flattened: removing "A/B" puts a class from "A/B/C" into "A", not into
// "A/C".
void PluginPresentation::removeFolder(const FolderAccessor& accessor, const String& category, const String& folder) {
  const String parent = parentFolderPath(folder);
  forEachClassOf(category, [&](const ::QEL::UID& classID) {
    String path;
    (this->*accessor.get)(path, classID);
    if (isFolderOrBelow(path, folder)) {
      // For sort folders this gives a class its own record even if its path was only the default;
      // without one the class would fall back into the removed folder.
      accessor.set(*this, classID, parent);
    }
  });
  if (SortFolderList* list = (this->*accessor.table).getFolderList(category)) {
    list->removeFolder(folder);
  }
}

void PluginPresentation::moveFolder(const FolderAccessor& accessor, const String& category, const String& from,
                                    const String& to) {
  const String target = normalizeFolderPath(to);
  // A folder cannot go inside itself: the classes would land in a folder
  // that the list no longer holds.
  if (!(target == from) && isFolderOrBelow(target, from)) {
    return;
  }
  forEachClassOf(category, [&](const ::QEL::UID& classID) {
    String path;
    (this->*accessor.get)(path, classID);
    if (isFolderOrBelow(path, from)) {
      String moved = target;
      // Only the leading part is exchanged: moving "A/B" to "C" turns "A/B/D" into "C" plus "/D",
      // so "C/D". An empty target leaves "/D", which is why the result is normalized again.
      moved.append(textAfter(path, from.length()));
      accessor.set(*this, classID, normalizeFolderPath(moved));
    }
  });
  if (SortFolderList* list = (this->*accessor.table).getFolderList(category)) {
    list->renameFolder(from, target);
  }
}

// Renaming is a move within the same parent: "A/B" with the new name "C" goes to "A/C", and the
// top-level "B" simply to "C".
void PluginPresentation::renameFolder(const FolderAccessor& accessor, const String& category, const String& folder,
                                      const String& newName) {
  const String parent = parentFolderPath(folder);
  String target = parent;
  // A top-level folder has an empty parent, and a separator would then put a "/" in front of the
  // name.
  if (!parent.isEmpty()) {
    target.append(String("/"));
  }
  target.append(newName);
  moveFolder(accessor, category, folder, normalizeFolderPath(target));
}

void PluginPresentation::addFavoriteFolder(const String& category, const String& folder) {
  addFolder(favoriteFolders, category, folder);
}

void PluginPresentation::removeFavoriteFolder(const String& category, const String& folder) {
  removeFolder(favoriteAccessor, category, folder);
}

void PluginPresentation::moveFavoriteFolder(const String& category, const String& from, const String& to) {
  moveFolder(favoriteAccessor, category, from, to);
}

void PluginPresentation::renameFavoriteFolder(const String& category, const String& folder, const String& newName) {
  renameFolder(favoriteAccessor, category, folder, newName);
}

IIterator* PluginPresentation::newFavoriteFolderIterator(const String& category) {
  return newFolderIterator(favoriteFolders, category);
}

bool PluginPresentation::hasFavoriteFolder(const String& category, const String& folder) {
  return hasFolder(favoriteAccessor, category, folder);
}

void PluginPresentation::addSortFolder(const String& category, const String& folder) {
  addFolder(sortFolders, category, folder);
}

void PluginPresentation::removeSortFolder(const String& category, const String& folder) {
  removeFolder(sortAccessor, category, folder);
}

void PluginPresentation::moveSortFolder(const String& category, const String& from, const String& to) {
  moveFolder(sortAccessor, category, from, to);
}

void PluginPresentation::renameSortFolder(const String& category, const String& folder, const String& newName) {
  renameFolder(sortAccessor, category, folder, newName);
}

IIterator* PluginPresentation::newSortFolderIterator(const String& category) {
  return newFolderIterator(sortFolders, category);
}

bool PluginPresentation::hasSortFolder(const String& category, const String& folder) {
  return hasFolder(sortAccessor, category, folder);
}

// ---------------------------------------------------------------------------
// Settings

void PluginPresentation::resetAll() {
  // The index is emptied while the records still exist, because its look-ups need their class IDs.
  // The array lets go of them only afterwards.
  for (ArrayIterator iterator = plugins.makeIterator(); !iterator.done();) {
    index.remove(iterator.next());
  }
  plugins.removeAll();
  sortFolders.removeAll();
  favoriteFolders.removeAll();
}

// Changes that were not stored are lost, since nothing is written before the tables are cleared.
void PluginPresentation::reload() {
  resetAll();
  restoreSettings();
}

IUrl* PluginPresentation::documentLocation() {
  if (location == nullptr) {
    // A temporary settings object is made only to learn where a document of this name lives.
    XmlSettings* computing = new XmlSettings(String(kSettingsName));
    if (computing == nullptr) {
      return nullptr;
    }
    // The location must be retained before the temporary object is released, since it came from
    // there.
    assignRetained(location, computing->getLocation());
    computing->release();
  }
  return location;
}

IUrl* PluginPresentation::defaultsDocumentLocation() {
  if (defaultsLocation == nullptr) {
    IUrl* document = documentLocation();
    if (document == nullptr) {
      return nullptr;
    }
    String fileName;
    // The shipped defaults have the same file name as the user's document but lie in the module's
    // resources.
    document->getName(fileName, true);
    auto* resource = new Url(Url::moduleResource(fileName));
    if (resource == nullptr) {
      return nullptr;
    }
    // No retain is needed: the reference from the creation is kept and is released in the
    // destructor.
    defaultsLocation = resource->asUrl();
  }
  return defaultsLocation;
}

bool PluginPresentation::restoreSettings() {
  IUrl* file = documentLocation();
  if (file == nullptr) {
    return false;
  }
  auto* document = new XmlSettings(String(kSettingsName));
  if (document == nullptr) {
    return false;
  }
  // The version is compared in mergeDefaults instead, using the number kept in the format section.
  document->setFlags(document->getFlags() & ~Settings::kMatchVersion);
  document->setLocation(file);

  // Cleared on each attempt, so a reload that succeeds allows storing again after an earlier
  // failure.
  documentUnloaded = false;
  // A missing file is no failure: the document stays empty, and the defaults are still merged
  // below.
  if (QELGetFileSystem()->fileExists(*file) && !document->loadFile(*file)) {
    // Kept as it is on disk: a later store must not replace what could not
    // be read by an empty presentation.
    documentUnloaded = true;
    debugWarning("The plug-in presentation could not be read; its file is left unchanged");
    document->release();
    return false;
  }

  // Read now because the document is released before the merge needs the number.
  const int64_t storedVersion = document->getAttributes(String(kFormatSection))->getInt(kVersionKey);
  plugins.setOwning(true);
  Attributes* pluginsSection = document->getAttributes(String(kPluginsSection));
  while (Object* info = takeQueued(pluginsSection, PlugInfo::metaClass)) {
    if (!plugins.add(info)) {
      info->release();
    }
  }
  if (Attributes* folders = document->getAttributes(String(kFoldersSection))) {
    sortFolders.loadLists(*folders);
  }
  if (Attributes* favorites = document->getAttributes(String(kFavoriteFoldersSection))) {
    favoriteFolders.loadLists(*favorites);
  }
  // The index is filled before mergeDefaults, which looks records up through it. Otherwise the
  // merge would create a second record for a class that was just loaded.
  for (ArrayIterator iterator = plugins.makeIterator(); !iterator.done();) {
    index.add(iterator.next());
  }
  document->release();

  mergeDefaults(static_cast<int32_t>(storedVersion));
  return true;
}

// Brings in the shipped sort paths once per defaults version. With stored version 3 and shipped
// version 5 the paths are taken over and 5 is written at the next store; after that 5 is not below
// 5, and the user's own changes stay.
void PluginPresentation::mergeDefaults(int32_t storedVersion) {
  IUrl* file = defaultsDocumentLocation();
  if (file == nullptr || !QELGetFileSystem()->fileExists(*file)) {
    return;
  }
  auto* defaults = new XmlSettings(String());
  if (defaults == nullptr) {
    return;
  }
  // The name check is dropped as well, because this document is opened with an empty name.
  defaults->setFlags(defaults->getFlags() & ~(Settings::kMatchName | Settings::kMatchVersion));
  defaults->setLocation(file);
  bool hasContent = false;
  if (defaults->loadFile(*file)) {
    // A document without any filled section counts as no defaults, and formatVersion is then left
    // alone.
    const ObjectArray& sections = defaults->getSections();
    for (int i = 0; i < sections.count() && !hasContent; ++i) {
      const auto* section = static_cast<const Settings::Section*>(sections.at(i));
      const Attributes* values = section->getAttributes();
      hasContent = values != nullptr && !values->isEmpty();
    }
  }
  if (hasContent) {
    // Remembered even when nothing is merged, because storeSettings writes this number as the
    // stored version.
    formatVersion = defaults->getVersion();
    if (storedVersion < formatVersion) {
      ObjectArray shipped;
      // The array owns the shipped records, so they go away with it at the end of this block.
      shipped.setOwning(true);
      Attributes* section = defaults->getAttributes(String(kPluginsSection));
      while (Object* info = takeQueued(section, PlugInfo::metaClass)) {
        if (!shipped.add(info)) {
          info->release();
        }
      }
      for (ArrayIterator iterator = shipped.makeIterator(); !iterator.done();) {
        const auto* info = static_cast<const PlugInfo*>(iterator.next());
        if (PlugInfo* own = findOrCreateInfo(info->getClassID())) {
          // Only the sort path is taken over, replacing the one in the record. Marks, favorites,
          // filters and usage remain the user's.
          own->setSortPath(info->getSortPath());
        }
      }
    }
  }
  defaults->release();
}

// Builds a fresh document from the tables and writes it only if every part could be filled, so a
// partly filled one never replaces the file.
bool PluginPresentation::storeSettings() {
  if (documentUnloaded) {
    debugWarning("The plug-in presentation is not stored: its file could not be read and is kept");
    return false;
  }
  IUrl* file = documentLocation();
  auto* document = file != nullptr ? new XmlSettings(String(kSettingsName)) : nullptr;
  if (document == nullptr) {
    return false;
  }
  document->setLocation(file);
  Variant version;
  version.setInt(formatVersion);
  bool filled = document->getAttributes(String(kFormatSection)) != nullptr &&
                document->getAttributes(String(kFormatSection))->setAttribute(kVersionKey, version, 0);
  // The entries refer to the live arrays and copy nothing, so the tables must not change until the
  // loop is done.
  const struct {
    const char* section;
    const ObjectArray& items;
  } queues[] = {{kPluginsSection, plugins},
                {kFoldersSection, sortFolders.getLists()},
                {kFavoriteFoldersSection, favoriteFolders.getLists()}};
  for (const auto& queue : queues) {
    Attributes* section = document->getAttributes(String(queue.section));
    // The queue call stands before filled, so later sections are still queued after a failure,
    // while filled stays false.
    filled = section != nullptr && section->queueObjects(MutableCString(), queue.items) && filled;
  }
  // flush is not reached when filled is false, and the file then keeps its old content.
  const bool saved = filled && document->flush();
  document->release();
  if (!saved) {
    debugWarning("The plug-in presentation could not be stored");
  }
  return saved;
}

// ---------------------------------------------------------------------------
// Change signal

void signalPlugInPresentationChanged(const ::QEL::UID& classID, const char* what) {
  // The signal names the category of the class, which comes from the manager's description. For a
  // class the manager does not know, no signal is sent.
  IPlugInManager* manager = QELGetPlugInManager();
  IPlugInClassDescription* description = manager != nullptr ? manager->getClassDescription(classID) : nullptr;
  if (description == nullptr) {
    return;
  }
  Variant kind;
  kind.setString(String(what, kEncodingAscii));
  Variant category;
  category.setString(String(description->getCategory()));
  // The message carries the kind of change first and the category second; receivers must read them
  // in this order. The class ID itself is not sent.
  auto* message = new Message(AppIds::PluginPresentationChanged, kind, category);
  if (message == nullptr) {
    return;
  }
  SignalSource(Ids::QELPlugIns).signal(*message->asMessage());
  // Gives back the reference from the creation once the signal call has returned.
  message->release();
}

}  // namespace QEL
