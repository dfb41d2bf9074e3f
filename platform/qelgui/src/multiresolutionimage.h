// MultiResolutionImage: one picture at several scale factors.
#pragma once

#include <vector>

#include "qel/graphics.h"
#include "qel/refcountedobject.h"

namespace QEL {

class MultiResolutionImage final : public RefCountedObject<IImage, kNoInterface>, public IMultiResolutionImage {
 public:
  // A new image (one reference) or null; see IGraphicsHelper::createMultiResolutionImage.
  static MultiResolutionImage* create(IImage* const* images, const float* scaleFactors, int count);

  // IUnknown of the second interface: the same object and count.
  tresult queryInterface(const UID& requested, void** obj) override {
    return RefCountedObject<IImage, kNoInterface>::queryInterface(requested, obj);
  }
  uint32_t retain() override { return RefCountedObject<IImage, kNoInterface>::retain(); }
  uint32_t release() override { return RefCountedObject<IImage, kNoInterface>::release(); }

  // IImage: the first representation.
  int getWidth() const override { return primary().getWidth(); }
  int getHeight() const override { return primary().getHeight(); }
  uint32_t* getPixels() override { return primary().getPixels(); }

  int countRepresentations() const override { return int(representations_.size()); }
  IImage* getRepresentation(int index) const override;
  float getScaleFactor(int index) const override;

 protected:
  void* otherInterface(const UID& requested) override;

 private:
  struct Representation {
    IImage* image;
    float scale;
  };

  explicit MultiResolutionImage(std::vector<Representation>&& representations);
  ~MultiResolutionImage() override;

  // The representation at scale 1.0, else the first.
  IImage& primary() const;

  std::vector<Representation> representations_;
};

}  // namespace QEL
