// Image: the pixels of one image held in memory.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "qel/graphics.h"
#include "qel/refcountedobject.h"

namespace QEL {

class Image final : public RefCountedObject<IImage, kNoInterface> {
 public:
  // A new image of transparent pixels (one reference), or null when a side
  // lies outside [1, IGraphicsHelper::kMaxImageSide] or memory runs out.
  static Image* create(int width, int height);

  int getWidth() const override { return width_; }
  int getHeight() const override { return height_; }
  uint32_t* getPixels() override { return pixels_.data(); }

 private:
  Image(int width, int height, std::vector<uint32_t>&& pixels)
      : width_(width), height_(height), pixels_(std::move(pixels)) {}
  ~Image() override = default;

  int width_;
  int height_;
  std::vector<uint32_t> pixels_;
};

}  // namespace QEL
