// PlugInSnapshots::Snapshot: one class's picture in one document.
#pragma once

#include "app/snapshots/pluginsnapshots.h"
#include "foundation/text/string.h"
#include "foundation/values/boxeduid.h"

namespace QEL {

class IImage;

// Equal to (and hashed like) any other snapshot of the same class, so the
// index finds a class's snapshot through a key made from its class ID.
class PlugInSnapshots::Snapshot : public Object {
 public:
  explicit Snapshot(const ::QEL::UID& classID, SnapshotSet* set = nullptr);

  const ::QEL::UID& getClassID() const { return classID.getValue(); }
  SnapshotSet* getSet() const { return set; }

  const String& getDescription() const { return description; }
  void setDescription(const String& text) { description = text; }
  bool isHighlighted() const { return highlight; }
  void setHighlighted(bool state) { highlight = state; }
  const String& getImage() const { return image; }
  void setImage(const String& name) { image = name; }
  const String& getImage2x() const { return image2x; }
  void setImage2x(const String& name) { image2x = name; }

  // The picture, loaded through the set on first use; a load that failed is
  // not tried again until the snapshot is cleared. Not retained for the caller.
  IImage* getCachedImage();

  // Forgets the image names and the loaded image; keeps description and highlight.
  void clear();

  bool equals(const Object& other) const override;
  int getHashCode(int size) const override;

 protected:
  ~Snapshot() override;

 private:
  Boxed::UID classID;
  SnapshotSet* set;  // not retained: the set holds the snapshot
  String description;
  bool highlight = false;
  String image;
  String image2x;
  IImage* cachedImage = nullptr;
  bool imageFailed = false;
};

}  // namespace QEL
