// PlugInSnapshots: the process-wide IPlugInSnapshots. For every class the
// snapshot of the document loaded last is the effective one.
#pragma once

#include <vector>

#include "app/snapshots/pluginsnapshotsinterface.h"
#include "foundation/containers/objectarray.h"
#include "foundation/containers/objecthashtable.h"
#include "foundation/object/object.h"

namespace QEL {

class Url;

// Clears the process-wide instance pointer when the instance itself goes.
class PlugInSnapshotsInstanceGuard {
 protected:
  ~PlugInSnapshotsInstanceGuard();
};

class PlugInSnapshots : public Object, public IPlugInSnapshots, public PlugInSnapshotsInstanceGuard {
 public:
  class Snapshot;
  class SnapshotSet;

  static constexpr int kIndexBuckets = 512;
  static constexpr const char* kObjectName = "PlugInSnapshots";
  static constexpr const char* kDocumentName = "snapshots.json";
  static constexpr const char* kUserFolderName = "Snapshots";

  // The process-wide store: made once in the main module (and handed to the
  // registry's objects released at exit), found in the object table in any
  // other module. Borrowed; null when it cannot be had.
  static IPlugInSnapshots* instance();
  // Forgets the cached interface (the terminate hook; tests).
  static void clearCachedInstance();

  // Empty; loads nothing.
  PlugInSnapshots();

  // IUnknown: IPlugInSnapshots shares the object's one count.
  tresult queryInterface(const UID& interfaceId, void** obj) override;
  uint32_t retain() override { return Object::retain(); }
  uint32_t release() override { return Object::release(); }

  // IPlugInSnapshots
  IImage* getSnapshotImage(const UID& classID) override;
  bool isUserSnapshot(const UID& classID) override;
  bool setSnapshot(const UID& classID, IImage* image) override;
  bool addSnapshotFiles(const IUrl& document, const UID& classID, const IUrl& image, const IUrl& image2x) override;
  bool getDescription(String& description, const UID& classID) override;
  bool isHighlighted(const UID& classID) override;
  int loadFolder(const IUrl& folder, bool scanPackages) override;
  bool loadDocument(const IUrl& document) override;
  void unloadFolder(const IUrl& folder) override;
  bool hasSnapshotsIn(const IUrl& folder) override;

  // The effective snapshot of the class, or null.
  Snapshot* findSnapshot(const UID& classID) const;
  // The loaded set whose folder is the Url, or null.
  SnapshotSet* findSet(const IUrl& folder) const;
  const ObjectArray& getSets() const { return sets; }

  // The user's folder for the class's vendor: content folder, "Snapshots",
  // vendor. False when the content folder is unknown.
  static bool getUserFolder(Url& folder, const UID& classID);

  IPlugInSnapshots* asSnapshots() { return this; }

 protected:
  ~PlugInSnapshots() override;

 private:
  // Makes the snapshot the class's effective one.
  void indexSnapshot(Snapshot* snapshot);
  // Appends the set and indexes its snapshots in order.
  void addSet(SnapshotSet* set);
  // After the class's effective snapshot went: the snapshot of the set
  // loaded last that still holds one takes its place.
  void relinkSnapshot(const UID& classID);
  // The sets of the folder or of folders inside it, in load order.
  std::vector<SnapshotSet*> collectSets(const IUrl& folder) const;
  // The set of the folder: loaded, else read from its document when that
  // exists, else a new empty one. Null without memory.
  SnapshotSet* findOrReadSet(const Url& folder);
  bool storeSnapshot(const UID& classID, IImage& image);
  bool removeSnapshot(const UID& classID);

  ObjectArray sets;
  ObjectHashTable index;
};

}  // namespace QEL
