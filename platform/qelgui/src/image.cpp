/*
 * Allocates zeroed pixel buffers for images, checking both sides before the size is computed and
 * turning a failed allocation into null, not an exception.
 */
#include "image.h"

#include <new>

namespace QEL {

Image* Image::create(int width, int height) {
  if (width < 1 || height < 1 || width > IGraphicsHelper::kMaxImageSide || height > IGraphicsHelper::kMaxImageSide) {
    return nullptr;
  }
  try {
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height), 0u);
    return new Image(width, height, std::move(pixels));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace QEL
