// IPlugInSnapshots: pictures of plug-in classes (thumbnails for plug-in
// browsers) with a description and a highlight mark, read from
// "snapshots.json" documents and made by the user. Published in the object
// table under "PlugInSnapshots".
#pragma once

#include "foundation/text/string.h"
#include "foundation/urls/urlinterface.h"

namespace QEL {

class IImage;

class IPlugInSnapshots : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0x7EF21068, 0xDFDC, 0x43BD, 0x9298, 0x24BEBEDEFF85);

  // 3: the image of the class's effective snapshot, loaded on first use; not
  // retained for the caller. Null when there is none or it cannot be read.
  virtual IImage* getSnapshotImage(const UID& classID) = 0;
  // 4: whether the effective snapshot is one the user made.
  virtual bool isUserSnapshot(const UID& classID) = 0;
  // 5: stores the image as the user's snapshot of the class, or (null)
  // removes it. False when nothing could be stored or removed.
  virtual bool setSnapshot(const UID& classID, IImage* image) = 0;
  // 6: enters image files that exist already into the document at the Url.
  virtual bool addSnapshotFiles(const IUrl& document, const UID& classID, const IUrl& image,
                                const IUrl& image2x) = 0;
  // 7: false when the class has no snapshot.
  virtual bool getDescription(String& description, const UID& classID) = 0;
  virtual bool isHighlighted(const UID& classID) = 0;  // 8
  // 9: the folder's "snapshots.json", else (when asked) the documents of the
  // packages in the folder; answers how many documents were taken in.
  virtual int loadFolder(const IUrl& folder, bool scanPackages) = 0;
  // 10: false when the file does not exist.
  virtual bool loadDocument(const IUrl& document) = 0;
  // 11: forgets every document of the folder or of a folder inside it.
  virtual void unloadFolder(const IUrl& folder) = 0;
  // 12: whether a document of the folder or a folder inside it is loaded.
  virtual bool hasSnapshotsIn(const IUrl& folder) = 0;

 protected:
  ~IPlugInSnapshots() = default;
};

}  // namespace QEL
