/*
 * Reads a description document into snapshots, writes them back, and loads their pictures from a
 * folder, a theme or a mounted package. readDocument() turns parsed attributes into snapshots that
 * point back at the set; saveDocument() goes the other way through writeDocument() and
 * writeDocumentFile(). A class may occur twice in a set, hence one search from each end. A
 * snapshot asks loadImage() for its picture, and the folder and package ID given at construction
 * decide where that looks. The set owns its snapshots and a reference to its package, and drops
 * them in that order.
 */
#include "app/snapshots/snapshotset.h"

#include "app/identifiers/applicationidentifiers.h"
#include "app/snapshots/snapshot.h"
#include "foundation/base/ownedpointers.h"
#include "foundation/containers/iterator.h"
#include "foundation/settings/filereplacement.h"
#include "foundation/storage/attributequeue.h"
#include "foundation/storage/attributes.h"
#include "foundation/storage/jsonarchive.h"
#include "foundation/text/mutablecstring.h"
#include "foundation/text/uidtext.h"
#include "foundation/values/attribute.h"
#include "qel/filesystem.h"
#include "qel/graphics.h"
#include "qel/packages.h"
#include "qel/theme.h"

namespace QEL {

namespace {

constexpr const char* kSnapshotsKey = "snapshots";
constexpr const char* kClassIDKey = "cid";
constexpr const char* kImage2xKey = "default2x";
constexpr const char* kDescriptionKey = "description";
constexpr const char* kHighlightKey = "highlight";

Variant objectValue(Object* object) {
  Variant value;
  value.setObject(object != nullptr ? object->asUnknown() : nullptr, false);
  return value;
}

// A native name that does not start at a root ("/x", "\\\\server\\x") is relative,
// and the only folder it can sensibly be relative to is the set's own: the
// process's working folder says nothing about where a document's pictures lie.
bool isRootedNativePath(const String& name) {
  // An empty name counts as relative; the length test also keeps the first character from being
  // read when there is none.
  return name.length() > 0 && (name.characters()[0] == u'/' || name.characters()[0] == u'\\');
}

// The class ID of an entry's "cid": the UID text, read as ASCII (the
// closing brace may be missing); the null UID for anything else.
::QEL::UID readClassID(const Attributes& entry) {
  ::QEL::UID classID{};
  const MutableCString text = entry.getCString(kClassIDKey);
  char buffer[kUIDTextBufferSize] = {};
  // Longer text is cut so that the last byte of the zero-filled buffer stays as the terminator.
  const int length = text.length() < kUIDTextBufferSize - 1 ? text.length() : kUIDTextBufferSize - 1;
  for (int i = 0; i < length; ++i) {
    buffer[i] = text.str()[i];
  }
  // A failed parse may have touched classID, so it is reset; readDocument() skips entries with the
  // null UID.
  if (!parseUID(classID, buffer)) {
    classID = ::QEL::UID{};
  }
  return classID;
}

IImage* loadImageFile(const IUrl& location) { return QELGetGraphicsHelper()->loadImageFile(location); }

}  // namespace

PlugInSnapshots::SnapshotSet::SnapshotSet(const IUrl& location) : folder(location) { snapshots.setOwning(true); }

PlugInSnapshots::SnapshotSet::SnapshotSet(const IUrl& location, const String& id, IPackage* mounted)
    : folder(location), packageID(id), package(mounted) {
  snapshots.setOwning(true);
  if (package != nullptr) {
    package->retain();
  }
}

PlugInSnapshots::SnapshotSet::~SnapshotSet() {
  // The snapshots and their loaded pictures go first, while the package is still mounted.
  snapshots.removeAll();
  if (package != nullptr) {
    // The mount would otherwise keep the package open for the whole run.
    if (!packageID.isEmpty()) {
      if (IPackageHandler* handler = QELGetPackageHandler()) {
        // Unmounting comes before the release below, so the set's own reference keeps the package
        // alive during the call.
        handler->unmountPackage(package);
      }
    }
    releaseAndClear(package);
  }
}

PlugInSnapshots::Snapshot* PlugInSnapshots::SnapshotSet::find(const ::QEL::UID& classID) const {
  for (int i = 0; i < snapshots.count(); ++i) {
    auto* snapshot = static_cast<Snapshot*>(snapshots.at(i));
    if (snapshot->getClassID() == classID) {
      return snapshot;
    }
  }
  return nullptr;
}

PlugInSnapshots::Snapshot* PlugInSnapshots::SnapshotSet::findLast(const ::QEL::UID& classID) const {
  for (int i = snapshots.count() - 1; i >= 0; --i) {
    auto* snapshot = static_cast<Snapshot*>(snapshots.at(i));
    if (snapshot->getClassID() == classID) {
      return snapshot;
    }
  }
  return nullptr;
}

void PlugInSnapshots::SnapshotSet::append(Snapshot* snapshot) {
  // If the array refuses the snapshot, the reference is dropped here, so the caller has given it
  // up in either case.
  if (snapshot != nullptr && !snapshots.add(snapshot)) {
    snapshot->release();
  }
}

void PlugInSnapshots::SnapshotSet::remove(Snapshot* snapshot) {
  // The array's reference passes to this method on removal. The release may destroy the snapshot,
  // so a caller without a reference of its own must not use the pointer afterwards. A snapshot
  // that is not in the set is left alone.
  if (snapshots.remove(snapshot)) {
    snapshot->release();
  }
}

void PlugInSnapshots::SnapshotSet::readDocument(const Attributes& document) {
  Iterator* entries = document.newQueueIterator(kSnapshotsKey, Attribute::metaClass);
  if (entries == nullptr) {
    return;
  }
  while (Object* item = entries->next()) {
    if (!item->canCast(Attribute::metaClass)) {
      continue;
    }
    const Variant& value = static_cast<Attribute*>(item)->getValue();
    // The value's type is checked before its object is read, since an entry may just as well be a
    // string or a number.
    const Attributes* entry =
        value.valueType() == VariantRecord::kObject ? castObject<Attributes>(value.object) : nullptr;
    if (entry == nullptr) {
      continue;
    }
    const ::QEL::UID classID = readClassID(*entry);
    const String image = entry->getString(AppIds::defaultKey);
    if (classID == ::QEL::UID{} || image.isEmpty()) {
      continue;
    }
    // The new snapshot's first reference goes to append(), so nothing is released here. Its back
    // pointer to the set is what later lets it load its picture.
    auto* snapshot = new Snapshot(classID, this);
    snapshot->setImage(image);
    snapshot->setImage2x(entry->getString(kImage2xKey));
    snapshot->setDescription(entry->getString(kDescriptionKey));
    snapshot->setHighlighted(entry->getInt(kHighlightKey) != 0);
    append(snapshot);
  }
  entries->release();
}

void PlugInSnapshots::SnapshotSet::writeSnapshot(Attributes& entry, const Snapshot& snapshot) {
  String classID;
  formatUID(snapshot.getClassID(), classID);
  entry.setStringValue(kClassIDKey, classID);
  entry.setStringValue(AppIds::defaultKey, snapshot.getImage());
  if (!snapshot.getImage2x().isEmpty()) {
    entry.setStringValue(kImage2xKey, snapshot.getImage2x());
  }
  if (!snapshot.getDescription().isEmpty()) {
    entry.setStringValue(kDescriptionKey, snapshot.getDescription());
  }
}

void PlugInSnapshots::SnapshotSet::writeDocument(Attributes& document) const {
  // Both the queue and each entry are handed over with kAdopt, so neither is released here.
  auto* queue = new AttributeQueue;
  for (int i = 0; i < snapshots.count(); ++i) {
    auto* entry = new Attributes;
    writeSnapshot(*entry, *static_cast<const Snapshot*>(snapshots.at(i)));
    queue->queue(objectValue(entry), AttributeFlags::kAdopt);
  }
  document.setAttribute(kSnapshotsKey, objectValue(queue), AttributeFlags::kAdopt);
}

bool PlugInSnapshots::SnapshotSet::parseDocument(Attributes& target, const IUrl& document) {
  IFileSystem* fileSystem = QELGetFileSystem();
  IByteStream* stream = fileSystem != nullptr ? fileSystem->openStream(document, FileOpenMode::kReadFile, 0) : nullptr;
  if (stream == nullptr) {
    return false;
  }
  JsonArchive archive(stream, 0);
  const bool parsed = archive.loadAttributes("", target);
  stream->release();
  return parsed;
}

bool PlugInSnapshots::SnapshotSet::saveDocument() const {
  // Refused before the document is even built, so the file on disk is not touched.
  if (documentUnreadable) {
    return false;
  }
  Url target(folder);
  target.descend(String(kDocumentName), IUrl::kFile);
  auto* document = new Attributes;
  writeDocument(*document);
  const bool saved = writeDocumentFile(*document, target);
  // Unlike the entries, the document was not adopted by anyone, so its reference is dropped here.
  document->release();
  return saved;
}

bool PlugInSnapshots::SnapshotSet::writeDocumentFile(Attributes& document, const IUrl& target) {
  // A save that dies half-way leaves the old document whole.
  FileReplacement replacement(target);
  IUrl* temporary = replacement.getTemporary();
  IFileSystem* fileSystem = QELGetFileSystem();
  IByteStream* stream = temporary != nullptr && fileSystem != nullptr
                            ? fileSystem->openStream(*temporary, FileOpenMode::kCreateFile, 0)
                            : nullptr;
  if (stream == nullptr) {
    return false;
  }
  JsonArchive archive(stream, JsonArchive::kIndented);
  const bool written = archive.saveAttributes("", document);
  // The stream is let go before commit(), so this method no longer holds the temporary file when
  // it takes the target's place. A failed write skips the commit.
  stream->release();
  return written && replacement.commit();
}

Url PlugInSnapshots::SnapshotSet::imageLocation(const String& name) const {
  Url location;
  location.setNativePath(name, IUrl::kFile);
  // In a set for folder "a", "pictures/synth.png" becomes "a/pictures/synth.png", while
  // "/elsewhere/echo.png" stays as it is.
  if (!isRootedNativePath(name)) {
    location.makeAbsolute(folder);
  }
  return location;
}

IImage* PlugInSnapshots::SnapshotSet::loadImage(const String& image, const String& image2x) const {
  if (!packageID.isEmpty()) {
    Url location;
    location.setProtocol(String("package"));
    location.setHostName(packageID);
    location.descend(image, IUrl::kFile);
    return loadImageFile(location);
  }
  const Url location = imageLocation(image);
  if (folder.getProtocol() == String("theme")) {
    IThemeManager* themes = QELGetThemeManager();
    ITheme* theme = themes != nullptr ? themes->getCurrentTheme() : nullptr;
    IImage* themed = theme != nullptr ? theme->getImage(MutableCString::fromString(image).str()) : nullptr;
    // The theme keeps its own reference, so one is added for the caller, as loadImage() promises.
    if (themed != nullptr) {
      themed->retain();
    }
    return themed;
  }
  IImage* picture = loadImageFile(location);
  // Without a double-size name, or without the normal picture, there is nothing to combine.
  if (image2x.isEmpty() || picture == nullptr) {
    return picture;
  }
  IImage* picture2x = loadImageFile(imageLocation(image2x));
  if (picture2x == nullptr) {
    // The double-size file is an extra: without it the picture still shows.
    return picture;
  }
  // Images and scales are matched by position: index 0 is the normal picture, index 1 the
  // double-size one.
  IImage* images[] = {picture, picture2x};
  const float scales[] = {1.0f, 2.0f};
  IImage* combined = QELGetGraphicsHelper()->createMultiResolutionImage(images, scales, 2);
  // Both single pictures are given up whether or not the combination succeeded; the caller gets
  // just the combined image.
  picture->release();
  picture2x->release();
  return combined;
}

}  // namespace QEL
