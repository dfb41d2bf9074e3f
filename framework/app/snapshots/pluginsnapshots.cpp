/*
 * Keeps the snapshots of plug-in classes from many documents in memory and answers, by class ID,
 * which one counts. Loading turns a document or a package into a SnapshotSet, appends it to sets
 * and enters its snapshots in index, where a later entry for a class replaces an earlier one.
 * Lookups of a class go through index, whose entries must leave before the set or snapshot behind
 * them does. Storing and removing change the image files, the set and the index, then write the
 * document, and the change is signalled only when that write succeeds.
 */
#include "app/snapshots/pluginsnapshots.h"

#include <vector>

#include "app/identifiers/applicationidentifiers.h"
#include "app/plugins/pluginpresentation.h"
#include "app/plugins/publishedinterface.h"
#include "app/snapshots/snapshot.h"
#include "app/snapshots/snapshotfiles.h"
#include "app/snapshots/snapshotset.h"
#include "foundation/base/ownedpointers.h"
#include "foundation/object/runtimeregistry.h"
#include "foundation/storage/attributequeue.h"
#include "foundation/storage/attributes.h"
#include "foundation/storage/jsonarchive.h"
#include "foundation/text/uidtext.h"
#include "foundation/urls/url.h"
#include "foundation/values/attribute.h"
#include "qel/filesystem.h"
#include "qel/graphics.h"
#include "qel/objecttable.h"
#include "qel/packages.h"
#include "qel/system.h"
#include "qel/systemservice.h"

namespace QEL {

namespace {

constexpr const char* kSnapshotsKey = "snapshots";
constexpr const char* kClassIDKey = "cid";

// theInstance is set only in the main module. cachedInterface is what instance() hands out and may
// point to a store that lives in another module, so it is never released here.
PlugInSnapshots* theInstance = nullptr;
IPlugInSnapshots* cachedInterface = nullptr;

// A null object gives a variant holding a null object. The callers pass new objects and queue or
// set the variant with kAdopt, which passes on their reference.
Variant objectValue(Object* object) {
  Variant value;
  value.setObject(object != nullptr ? object->asUnknown() : nullptr, false);
  return value;
}

// Without a file system every file counts as missing, so callers need no check of their own.
bool fileExists(const IUrl& location) {
  IFileSystem* fileSystem = QELGetFileSystem();
  return fileSystem != nullptr && fileSystem->fileExists(location);
}

// Works on a copy, so the folder passed in stays a folder: "/P" gives "/P/snapshots.json".
Url documentIn(const IUrl& folder) {
  Url document(folder);
  document.descend(String(PlugInSnapshots::kDocumentName), IUrl::kFile);
  return document;
}

// One base name serves all the pictures of a class; only the suffix between it and the extension
// differs. Storing and removing both build names here, so that removal finds what was written.
Url fileIn(const Url& folder, const String& base, const char* suffix) {
  String name(base);
  name.append(String(suffix));
  name.append(String(SnapshotFiles::kImageExtension));
  Url file(folder);
  file.descend(name, IUrl::kFile);
  return file;
}

// The root of the user's snapshots. The vendor folders, each with a document of its own, lie one
// level below it.
bool contentFolder(Url& folder) {
  ISystemService* system = QELGetSystem();
  if (system == nullptr || !system->getLocation(folder, SystemFolder::kUserContent)) {
    return false;
  }
  folder.descend(String(PlugInSnapshots::kUserFolderName), IUrl::kFolder);
  return true;
}

// Parses into attributes that are thrown away, to learn whether a document can be read without
// loading a set for it.
bool isReadableDocument(const IUrl& document) {
  auto* probe = new Attributes;
  const bool parsed = PlugInSnapshots::SnapshotSet::parseDocument(*probe, document);
  probe->release();
  return parsed;
}

void signalSnapshotChanged(const UID& classID) { signalPlugInPresentationChanged(classID, AppIds::snapshotChanged.str()); }

// A new set of the folder holding what its document lists. A document that
// exists but cannot be read leaves the set empty and marked, so that it is
// never written over.
PlugInSnapshots::SnapshotSet* readSet(const IUrl& folder, const IUrl& document) {
  auto* set = new PlugInSnapshots::SnapshotSet(folder);
  auto* parsed = new Attributes;
  if (PlugInSnapshots::SnapshotSet::parseDocument(*parsed, document)) {
    set->readDocument(*parsed);
  } else {
    set->setDocumentUnreadable(true);
  }
  parsed->release();
  return set;
}

}  // namespace

// ---- instance ----

PlugInSnapshotsInstanceGuard::~PlugInSnapshotsInstanceGuard() {
  // Runs after the store's own destructor and members are done. The constructor is public, so
  // other stores can exist; the comparison keeps one of them from clearing the pointers of the
  // process-wide one when it goes.
  if (theInstance != nullptr && static_cast<PlugInSnapshotsInstanceGuard*>(theInstance) == this) {
    theInstance = nullptr;
    cachedInterface = nullptr;
  }
}

IPlugInSnapshots* PlugInSnapshots::instance() {
  if (cachedInterface != nullptr) {
    return cachedInterface;
  }
  // Only the application's copy of the framework owns the store.
  if (!isMainModule()) {
    // A lookup that finds nothing caches null, which the test above takes as not cached, so the
    // next call looks again.
    cachedInterface = findPublishedInterface<IPlugInSnapshots>();
    return cachedInterface;
  }
  if (theInstance == nullptr) {
    theInstance = new PlugInSnapshots;
    RuntimeRegistry::instance().addObject(theInstance->asSnapshots(), false);
  }
  cachedInterface = theInstance->asSnapshots();
  return cachedInterface;
}

// The store itself stays: in the main module the next instance() call returns the same object with
// all its loaded sets.
void PlugInSnapshots::clearCachedInstance() { cachedInterface = nullptr; }

// ---- store ----

PlugInSnapshots::PlugInSnapshots() : index() { sets.setOwning(true); }

PlugInSnapshots::~PlugInSnapshots() {
  // The index borrows the sets' snapshots: it goes first.
  for (int i = 0; i < sets.count(); ++i) {
    const ObjectArray& snapshots = static_cast<SnapshotSet*>(sets.at(i))->getSnapshots();
    for (int j = 0; j < snapshots.count(); ++j) {
      index.remove(snapshots.at(j));
    }
  }
  sets.removeAll();
}

tresult PlugInSnapshots::queryInterface(const UID& interfaceId, void** obj) {
  if (interfaceId == IPlugInSnapshots::iid) {
    *obj = asSnapshots();
    // The caller receives a reference of its own, taken from the count that the object and its
    // interface share.
    retain();
    return kResultOk;
  }
  return Object::queryInterface(interfaceId, obj);
}

// The index is searched with a temporary snapshot that carries only the class ID, so entries match
// by class and not by the set they come from.
PlugInSnapshots::Snapshot* PlugInSnapshots::findSnapshot(const UID& classID) const {
  Snapshot* key = new Snapshot(classID);
  Object* found = index.find(key);
  key->release();
  return static_cast<Snapshot*>(found);
}

PlugInSnapshots::SnapshotSet* PlugInSnapshots::findSet(const IUrl& folder) const {
  for (int i = 0; i < sets.count(); ++i) {
    auto* set = static_cast<SnapshotSet*>(sets.at(i));
    if (set->getFolder().isEqual(folder, true)) {
      return set;
    }
  }
  return nullptr;
}

// Taking the previous entry out first keeps one entry per class. The replaced snapshot stays in
// its set, where relinkSnapshot can find it later.
void PlugInSnapshots::indexSnapshot(Snapshot* snapshot) {
  if (Object* previous = index.find(snapshot)) {
    index.remove(previous);
  }
  index.add(snapshot);
}

void PlugInSnapshots::addSet(SnapshotSet* set) {
  sets.add(set);
  // Going forward lets the last of several entries for one class win inside a set too, which is
  // why relinkSnapshot asks each set for findLast.
  const ObjectArray& snapshots = set->getSnapshots();
  for (int i = 0; i < snapshots.count(); ++i) {
    indexSnapshot(static_cast<Snapshot*>(snapshots.at(i)));
  }
}

void PlugInSnapshots::relinkSnapshot(const UID& classID) {
  // The set loaded last wins, as it does when the sets are loaded.
  for (int i = sets.count() - 1; i >= 0; --i) {
    if (Snapshot* snapshot = static_cast<SnapshotSet*>(sets.at(i))->findLast(classID)) {
      indexSnapshot(snapshot);
      return;
    }
  }
}

// Returns a separate list, so that unloadFolder can take sets out of the array while it walks the
// result.
std::vector<PlugInSnapshots::SnapshotSet*> PlugInSnapshots::collectSets(const IUrl& folder) const {
  std::vector<SnapshotSet*> found;
  const Url parent(folder);
  for (int i = 0; i < sets.count(); ++i) {
    auto* set = static_cast<SnapshotSet*>(sets.at(i));
    if (set->getFolder().isEqual(folder, true) || parent.contains(set->getFolder())) {
      found.push_back(set);
    }
  }
  return found;
}

// ---- loading ----

bool PlugInSnapshots::loadDocument(const IUrl& document) {
  if (!fileExists(document)) {
    return false;
  }
  Url folder(document);
  folder.ascend();
  addSet(readSet(folder, document));
  return true;
}

int PlugInSnapshots::loadFolder(const IUrl& folder, bool scanPackages) {
  // A document directly in the folder settles the matter: its packages are then not looked at,
  // even when scanPackages is set.
  const Url document = documentIn(folder);
  if (fileExists(document)) {
    addSet(readSet(folder, document));
    return 1;
  }
  if (!scanPackages) {
    return 0;
  }
  IFileSystem* fileSystem = QELGetFileSystem();
  IPackageHandler* handler = QELGetPackageHandler();
  IFileIterator* entries = fileSystem != nullptr && handler != nullptr
                               ? fileSystem->newIterator(folder, FileIteratorMode::kAll)
                               : nullptr;
  if (entries == nullptr) {
    return 0;
  }
  int count = 0;
  while (const IUrlBase* entry = entries->nextUrl()) {
    if (!handler->isPackage(*entry)) {
      continue;
    }
    IPackage* package = handler->openPackage(*entry, 0);
    if (package == nullptr) {
      continue;
    }
    // Stays empty when the package has no document or it cannot be opened. Such a package still
    // gets a set and is counted once it is mounted.
    auto* parsed = new Attributes;
    if (IFileSystem* files = package->getFileSystem()) {
      Url inside;
      inside.setPath(String(kDocumentName), IUrl::kFile);
      if (IByteStream* stream = files->openStream(inside, FileOpenMode::kReadFile, 0)) {
        JsonArchive archive(stream, 0);
        archive.loadAttributes("", *parsed);
        stream->release();
      }
    }
    // A fresh UID serves as the mount name, so packages cannot collide, and the set is told the
    // same name. A package that cannot be mounted is passed over.
    String id;
    newUIDString(id);
    if (handler->mountPackage(package, MutableCString::fromString(id).str(), 1) == kResultOk) {
      // The set is filed under the folder that holds the package, so unloading that folder also
      // finds the sets of all its packages.
      auto* set = new SnapshotSet(folder, id, package);
      set->readDocument(*parsed);
      addSet(set);
      ++count;
    }
    parsed->release();
    package->release();
  }
  entries->release();
  return count;
}

void PlugInSnapshots::unloadFolder(const IUrl& folder) {
  std::vector<UID> orphaned;
  for (SnapshotSet* set : collectSets(folder)) {
    const ObjectArray& snapshots = set->getSnapshots();
    for (int j = 0; j < snapshots.count(); ++j) {
      auto* snapshot = static_cast<Snapshot*>(snapshots.at(j));
      if (index.remove(snapshot)) {
        orphaned.push_back(snapshot->getClassID());
      }
    }
    sets.remove(set);
    set->release();
  }
  // A class whose picture came from the unloaded folder shows the one of the
  // documents still loaded, as if that folder had never been loaded.
  for (const UID& classID : orphaned) {
    if (findSnapshot(classID) == nullptr) {
      relinkSnapshot(classID);
    }
  }
}

bool PlugInSnapshots::hasSnapshotsIn(const IUrl& folder) {
  return !collectSets(folder).empty();
}

// ---- lookups ----

IImage* PlugInSnapshots::getSnapshotImage(const UID& classID) {
  Snapshot* snapshot = findSnapshot(classID);
  return snapshot != nullptr ? snapshot->getCachedImage() : nullptr;
}

bool PlugInSnapshots::isUserSnapshot(const UID& classID) {
  Snapshot* snapshot = findSnapshot(classID);
  Url userRoot;
  // Decided by place alone: the set's folder has to lie inside the user's root, as the vendor
  // folders do. An unknown content folder gives false.
  return snapshot != nullptr && snapshot->getSet() != nullptr && contentFolder(userRoot) &&
         userRoot.contains(snapshot->getSet()->getFolder());
}

bool PlugInSnapshots::getDescription(String& description, const UID& classID) {
  Snapshot* snapshot = findSnapshot(classID);
  if (snapshot == nullptr) {
    return false;
  }
  description = snapshot->getDescription();
  return true;
}

bool PlugInSnapshots::isHighlighted(const UID& classID) {
  Snapshot* snapshot = findSnapshot(classID);
  return snapshot != nullptr && snapshot->isHighlighted();
}

// ---- the user's snapshots ----

bool PlugInSnapshots::getUserFolder(Url& folder, const UID& classID) {
  String base;
  String vendor;
  // Only the vendor is used here; the base name comes along because both are worked out in one
  // call.
  SnapshotFiles::getFileNames(base, vendor, classID);
  if (!contentFolder(folder)) {
    return false;
  }
  folder.descend(vendor, IUrl::kFolder);
  return true;
}

PlugInSnapshots::SnapshotSet* PlugInSnapshots::findOrReadSet(const Url& folder) {
  if (SnapshotSet* set = findSet(folder)) {
    return set;
  }
  // Earlier snapshots of the folder are in its document: starting from an
  // empty set would drop them when the document is written.
  const Url document = documentIn(folder);
  SnapshotSet* set = fileExists(document) ? readSet(folder, document) : new SnapshotSet(folder);
  addSet(set);
  return set;
}

// Both branches answer true only when the document was saved, so a failed attempt sends no signal.
bool PlugInSnapshots::setSnapshot(const UID& classID, IImage* image) {
  const bool done = image != nullptr ? storeSnapshot(classID, *image) : removeSnapshot(classID);
  if (done) {
    signalSnapshotChanged(classID);
  }
  return done;
}

bool PlugInSnapshots::storeSnapshot(const UID& classID, IImage& image) {
  String base;
  String vendor;
  SnapshotFiles::getFileNames(base, vendor, classID);
  Url folder;
  if (!contentFolder(folder)) {
    return false;
  }
  folder.descend(vendor, IUrl::kFolder);

  // Checked before any file is written: a document that cannot be read is
  // not replaced, so nothing is stored beside it either.
  const Url document = documentIn(folder);
  const SnapshotSet* loaded = findSet(folder);
  // A loaded set already knows whether its document could be read, so the file is probed only when
  // there is none. No document at all is fine: the folder's first snapshot starts one.
  if (loaded != nullptr ? loaded->isDocumentUnreadable() : fileExists(document) && !isReadableDocument(document)) {
    return false;
  }

  SnapshotFiles::Size thumbnailSize{};
  SnapshotFiles::Size thumbnail2xSize{};
  SnapshotFiles::getThumbnailSizes(thumbnailSize, thumbnail2xSize, image.getWidth(), image.getHeight());
  IImage* thumbnail2x = SnapshotFiles::scaleImage(image, thumbnail2xSize);
  IImage* thumbnail = SnapshotFiles::scaleImage(image, thumbnailSize);
  const Url thumbnailFile = fileIn(folder, base, "");
  // Stops at the first failure, so the document never comes to name a thumbnail that was not
  // written.
  const bool written = thumbnail != nullptr && thumbnail2x != nullptr &&
                       SnapshotFiles::writeImage(image, fileIn(folder, base, SnapshotFiles::kOriginalSuffix)) &&
                       SnapshotFiles::writeImage(*thumbnail, thumbnailFile) &&
                       SnapshotFiles::writeImage(*thumbnail2x, fileIn(folder, base, SnapshotFiles::kDoubleSizeSuffix));
  releaseAndClear(thumbnail);
  releaseAndClear(thumbnail2x);
  if (!written) {
    return false;
  }

  String imageName;
  // The document records only the name of the plain thumbnail, the file without a suffix.
  thumbnailFile.getName(imageName, true);
  SnapshotSet* set = findOrReadSet(folder);
  if (Snapshot* snapshot = set->find(classID)) {
    snapshot->clear();
    snapshot->setImage(imageName);
  } else {
    auto* created = new Snapshot(classID, set);
    created->setImage(imageName);
    set->append(created);
    // Makes the new snapshot effective at once, even when a set loaded earlier or later has one
    // for the class.
    indexSnapshot(created);
  }
  return set->saveDocument();
}

bool PlugInSnapshots::removeSnapshot(const UID& classID) {
  Url folder;
  if (!getUserFolder(folder, classID)) {
    return false;
  }
  // Only a loaded folder is changed: its document is what says which files
  // belong to whom, and one that could not be read says nothing.
  SnapshotSet* set = findSet(folder);
  if (set == nullptr || set->isDocumentUnreadable()) {
    return false;
  }
  String base;
  String vendor;
  SnapshotFiles::getFileNames(base, vendor, classID);
  IFileSystem* fileSystem = QELGetFileSystem();
  for (const char* suffix : {SnapshotFiles::kOriginalSuffix, "", SnapshotFiles::kDoubleSizeSuffix}) {
    const Url file = fileIn(folder, base, suffix);
    FileInfo info;
    // A file that is not there is skipped and does not count as a failure; the result depends on
    // saving the document.
    if (fileSystem != nullptr && fileSystem->getFileInfo(info, file)) {
      if ((info.flags & FileInfo::kFolder) != 0) {
        fileSystem->removeFolder(file, 0);
      } else {
        fileSystem->removeFile(file, 0);
      }
    }
  }
  if (Snapshot* snapshot = set->find(classID)) {
    // The index has to let go before the set does, since it only borrows the snapshot.
    index.remove(snapshot);
    set->remove(snapshot);
  }
  // When another folder's snapshot was the effective one, the index still holds it and nothing
  // changes. Otherwise the class falls back to what the remaining sets offer.
  if (findSnapshot(classID) == nullptr) {
    relinkSnapshot(classID);
  }
  return set->saveDocument();
}

bool PlugInSnapshots::addSnapshotFiles(const IUrl& document, const UID& classID, const IUrl& image,
                                       const IUrl& image2x) {
  // The document is updated in place, not rewritten from memory: its
  // entries are read first, and one that cannot be read is left alone.
  auto* parsed = new Attributes;
  const bool exists = fileExists(document);
  // A document that does not exist yet is no error: parsed stays empty and the file is started
  // with this one entry.
  if (exists && !SnapshotSet::parseDocument(*parsed, document)) {
    parsed->release();
    return false;
  }

  Url folder(document);
  folder.ascend();
  SnapshotSet* set = findSet(folder);
  if (set == nullptr) {
    set = new SnapshotSet(folder);
    addSet(set);
  }
  String imageText;
  image.toDisplayString(imageText, 0);
  String image2xText;
  // The larger image is optional; without it the text stays empty and is set as such, which also
  // replaces an earlier one.
  if (!image2x.isEmpty()) {
    image2x.toDisplayString(image2xText, 0);
  }
  Snapshot* snapshot = set->find(classID);
  if (snapshot != nullptr) {
    snapshot->clear();
  } else {
    snapshot = new Snapshot(classID, set);
    set->append(snapshot);
    indexSnapshot(snapshot);
  }
  snapshot->setImage(imageText);
  snapshot->setImage2x(image2xText);

  auto* queue = new AttributeQueue;
  bool listed = false;
  if (Iterator* entries = parsed->newQueueIterator(kSnapshotsKey, Attribute::metaClass)) {
    while (Object* item = entries->next()) {
      if (!item->canCast(Attribute::metaClass)) {
        continue;
      }
      const Variant& value = static_cast<Attribute*>(item)->getValue();
      // Cloned, because parsed, which holds the originals, is released before the queue is
      // written. Values that are not attributes or whose class ID does not parse are copied as
      // well; they just never match.
      queue->queue(value, AttributeFlags::kClone);
      const Attributes* entry =
          value.valueType() == VariantRecord::kObject ? castObject<Attributes>(value.object) : nullptr;
      UID entryID{};
      if (entry != nullptr && parseUID(entryID, entry->getString(kClassIDKey)) && entryID == classID) {
        listed = true;
      }
    }
    entries->release();
  }
  // The entry goes behind the existing ones: a document listing classes A and B is written as A,
  // B, C when C is added.
  if (!listed) {
    auto* entry = new Attributes;
    SnapshotSet::writeSnapshot(*entry, *snapshot);
    queue->queue(objectValue(entry), AttributeFlags::kAdopt);
  }
  auto* root = new Attributes;
  // Adopting ties the queue to root, so the one release of root after writing frees the whole
  // tree.
  root->setAttribute(kSnapshotsKey, objectValue(queue), AttributeFlags::kAdopt);
  parsed->release();

  const bool saved = SnapshotSet::writeDocumentFile(*root, document);
  root->release();
  if (saved) {
    signalSnapshotChanged(classID);
  }
  return saved;
}

}  // namespace QEL
