/*
 * Fetches a class's picture through the owning set when it is first asked for, then keeps the
 * outcome, good or bad, until clear(). Only the class ID takes part in comparing and hashing.
 */
#include "app/snapshots/snapshot.h"

#include "app/snapshots/snapshotset.h"
#include "foundation/base/ownedpointers.h"
#include "qel/graphics.h"

namespace QEL {

PlugInSnapshots::Snapshot::Snapshot(const ::QEL::UID& id, SnapshotSet* owner) : classID(id), set(owner) {}

PlugInSnapshots::Snapshot::~Snapshot() { releaseAndClear(cachedImage); }

IImage* PlugInSnapshots::Snapshot::getCachedImage() {
  if (cachedImage == nullptr && !imageFailed && set != nullptr) {
    cachedImage = set->loadImage(image, image2x);
    imageFailed = cachedImage == nullptr;
  }
  return cachedImage;
}

// The setters leave a loaded picture in place, so clear() is what makes new image names take
// effect.
void PlugInSnapshots::Snapshot::clear() {
  image.clear();
  image2x.clear();
  releaseAndClear(cachedImage);
  imageFailed = false;
}

bool PlugInSnapshots::Snapshot::equals(const Object& other) const {
  const auto* snapshot = dynamic_cast<const Snapshot*>(&other);
  return snapshot != nullptr && snapshot->getClassID() == getClassID();
}

int PlugInSnapshots::Snapshot::getHashCode(int size) const { return classID.getHashCode(size); }

}  // namespace QEL
