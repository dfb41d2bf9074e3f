// PlugInSnapshots::SnapshotSet: the snapshots of one description document,
// with the folder (or package) that holds the document and its images.
#pragma once

#include "app/snapshots/pluginsnapshots.h"
#include "foundation/urls/url.h"

namespace QEL {

class Attributes;
class IImage;
class IPackage;

class PlugInSnapshots::SnapshotSet : public Object {
 public:
  explicit SnapshotSet(const IUrl& folder);
  // A set read from a package mounted under the id; the set holds a
  // reference to the package.
  SnapshotSet(const IUrl& folder, const String& packageID, IPackage* package);

  const Url& getFolder() const { return folder; }
  const String& getPackageID() const { return packageID; }
  const ObjectArray& getSnapshots() const { return snapshots; }

  // The first snapshot of the class, or null.
  Snapshot* find(const ::QEL::UID& classID) const;
  // The last snapshot of the class (the one that indexing the set leaves
  // effective), or null.
  Snapshot* findLast(const ::QEL::UID& classID) const;
  // Appends the snapshot; the set takes over the caller's reference.
  void append(Snapshot* snapshot);
  // Takes the snapshot out and releases it.
  void remove(Snapshot* snapshot);

  // Appends a snapshot for every entry of the document's "snapshots" queue
  // that has a class ID and an image. Entries of other shapes are passed over.
  void readDocument(const Attributes& document);
  // The document of every snapshot of the set (without highlight marks).
  void writeDocument(Attributes& document) const;
  // Writes the document to "snapshots.json" in the folder, in place of the
  // old file only once it is complete. False when it could not be written,
  // and always for a set whose document on disk could not be read: writing
  // would cost the user the entries that document holds.
  bool saveDocument() const;

  // Whether the document on disk exists but could not be read; such a set
  // is never written back.
  bool isDocumentUnreadable() const { return documentUnreadable; }
  void setDocumentUnreadable(bool state) { documentUnreadable = state; }

  // The image (and its double-resolution companion, when named) for a
  // snapshot of this set; one reference for the caller, null when none
  // can be read.
  IImage* loadImage(const String& image, const String& image2x) const;

  // The "snapshots" entry of one snapshot: "cid", "default", and the 2x
  // image and "description" when not empty.
  static void writeSnapshot(Attributes& entry, const Snapshot& snapshot);
  // Writes the document to the file, in place of the old one only once it
  // is complete; false when it could not be written.
  static bool writeDocumentFile(Attributes& document, const IUrl& target);
  // Parses the document file into target; false when the file cannot be
  // opened or is no valid document.
  static bool parseDocument(Attributes& target, const IUrl& document);

 protected:
  ~SnapshotSet() override;

 private:
  // A Url of the name: a native path, made absolute in the set's folder when
  // it names a file without a folder.
  Url imageLocation(const String& name) const;

  Url folder;
  String packageID;
  IPackage* package = nullptr;
  ObjectArray snapshots;
  bool documentUnreadable = false;
};

}  // namespace QEL
