/*
 * Groups images of one picture with their scale factors and acts as a single image by forwarding
 * to one of them. The arguments are checked in full before an object exists, and the object then
 * holds one reference to each image until it is destroyed.
 */
#include "multiresolutionimage.h"

#include <new>

namespace QEL {

MultiResolutionImage* MultiResolutionImage::create(IImage* const* images, const float* scaleFactors, int count) {
  if (images == nullptr || scaleFactors == nullptr || count < 1) {
    return nullptr;
  }
  std::vector<Representation> representations;
  for (int i = 0; i < count; ++i) {
    // Written as a negated comparison so that NaN is refused along with zero and negative factors.
    if (images[i] == nullptr || !(scaleFactors[i] > 0.0f)) {
      return nullptr;
    }
    representations.push_back({images[i], scaleFactors[i]});
  }
  // References are taken only in the constructor, so neither a refused argument nor a failed
  // allocation leaves a retain to undo.
  return new (std::nothrow) MultiResolutionImage(std::move(representations));
}

MultiResolutionImage::MultiResolutionImage(std::vector<Representation>&& representations)
    : representations_(std::move(representations)) {
  for (Representation& representation : representations_) {
    representation.image->retain();
  }
}

MultiResolutionImage::~MultiResolutionImage() {
  for (Representation& representation : representations_) {
    representation.image->release();
  }
}

IImage* MultiResolutionImage::getRepresentation(int index) const {
  return index >= 0 && index < countRepresentations() ? representations_[size_t(index)].image : nullptr;
}

float MultiResolutionImage::getScaleFactor(int index) const {
  return index >= 0 && index < countRepresentations() ? representations_[size_t(index)].scale : 0.0f;
}

void* MultiResolutionImage::otherInterface(const UID& requested) {
  return requested == IMultiResolutionImage::iid ? static_cast<IMultiResolutionImage*>(this) : nullptr;
}

IImage& MultiResolutionImage::primary() const {
  for (const Representation& representation : representations_) {
    // Factors 2.0 and 1.0 pick the second image; 2.0 and 3.0 have no exact match and fall back to
    // the first. That one exists because create refuses a count below 1.
    if (representation.scale == 1.0f) {
      return *representation.image;
    }
  }
  return *representations_.front().image;
}

}  // namespace QEL
