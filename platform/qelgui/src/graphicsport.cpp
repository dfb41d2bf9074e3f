#include "graphicsport.h"

#include <pixman.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace QEL {

namespace {

// Images keep straight (not premultiplied) colours; pixman composes
// premultiplied ones, so both sides are converted on the way in and out.
uint32_t premultiply(uint32_t pixel) {
  const uint32_t alpha = pixel >> 24;
  if (alpha == 0xFF) {
    return pixel;
  }
  auto scale = [alpha](uint32_t channel) { return (channel * alpha + 127) / 255; };
  return (alpha << 24) | (scale((pixel >> 16) & 0xFF) << 16) | (scale((pixel >> 8) & 0xFF) << 8) |
         scale(pixel & 0xFF);
}

uint32_t unpremultiply(uint32_t pixel) {
  const uint32_t alpha = pixel >> 24;
  if (alpha == 0xFF) {
    return pixel;
  }
  if (alpha == 0) {
    return 0;
  }
  auto scale = [alpha](uint32_t channel) { return std::min<uint32_t>(255, (channel * 255 + alpha / 2) / alpha); };
  return (alpha << 24) | (scale((pixel >> 16) & 0xFF) << 16) | (scale((pixel >> 8) & 0xFF) << 8) |
         scale(pixel & 0xFF);
}

// The part of the rectangle that lies inside a width x height image.
ImageRect clip(const ImageRect& rect, int width, int height) {
  const int left = std::max(rect.left, 0);
  const int top = std::max(rect.top, 0);
  const int right = std::min<int64_t>(int64_t(rect.left) + rect.width, width);
  const int bottom = std::min<int64_t>(int64_t(rect.top) + rect.height, height);
  return ImageRect{left, top, std::max(right - left, 0), std::max(bottom - top, 0)};
}

struct PixmanImage {
  pixman_image_t* image = nullptr;
  ~PixmanImage() {
    if (image != nullptr) {
      pixman_image_unref(image);
    }
  }
};

// Filters for the scale (source pixels per target pixel). Shrinking
// averages every source pixel that a target pixel covers, as a box filter
// does; a bilinear filter alone would skip pixels and alias.
bool setFilter(pixman_image_t* image, double scaleX, double scaleY, int mode) {
  if (mode == IGraphicsPort::kDrawNearest) {
    return pixman_image_set_filter(image, PIXMAN_FILTER_NEAREST, nullptr, 0) != 0;
  }
  if (scaleX <= 1.0 && scaleY <= 1.0) {
    return pixman_image_set_filter(image, PIXMAN_FILTER_BILINEAR, nullptr, 0) != 0;
  }
  int count = 0;
  pixman_fixed_t* parameters = pixman_filter_create_separable_convolution(
      &count, pixman_double_to_fixed(std::max(scaleX, 1.0)), pixman_double_to_fixed(std::max(scaleY, 1.0)),
      PIXMAN_KERNEL_BOX, PIXMAN_KERNEL_BOX, PIXMAN_KERNEL_BOX, PIXMAN_KERNEL_BOX, 4, 4);
  if (parameters == nullptr) {
    return false;
  }
  const bool set = pixman_image_set_filter(image, PIXMAN_FILTER_SEPARABLE_CONVOLUTION, parameters, count) != 0;
  free(parameters);
  return set;
}

}  // namespace

GraphicsPort::GraphicsPort(IImage& bitmap) : bitmap_(bitmap) { bitmap_.retain(); }

GraphicsPort::~GraphicsPort() { bitmap_.release(); }

bool GraphicsPort::drawImage(IImage& image, const ImageRect& source, const ImageRect& target, float opacity,
                             int mode) {
  if (source.width <= 0 || source.height <= 0 || target.width <= 0 || target.height <= 0 ||
      !(opacity >= 0.0f && opacity <= 1.0f) || (mode != kDrawNearest && mode != kDrawInterpolated)) {
    return false;
  }
  const int sourceWidth = image.getWidth();
  const int sourceHeight = image.getHeight();
  const int targetWidth = bitmap_.getWidth();
  const int targetHeight = bitmap_.getHeight();
  const uint32_t* sourcePixels = image.getPixels();
  uint32_t* targetPixels = bitmap_.getPixels();
  if (sourcePixels == nullptr || targetPixels == nullptr) {
    return false;
  }
  const double scaleX = double(source.width) / target.width;
  const double scaleY = double(source.height) / target.height;

  // Clipping the source keeps the scale: the target shrinks by as much.
  const ImageRect from = clip(source, sourceWidth, sourceHeight);
  if (from.width == 0 || from.height == 0) {
    return true;
  }
  const double shiftX = (from.left - source.left) / scaleX;
  const double shiftY = (from.top - source.top) / scaleY;

  std::vector<uint32_t> sourceCopy(size_t(from.width) * from.height);
  for (int y = 0; y < from.height; ++y) {
    const uint32_t* row = sourcePixels + size_t(from.top + y) * sourceWidth + from.left;
    std::transform(row, row + from.width, sourceCopy.begin() + ptrdiff_t(y) * from.width, premultiply);
  }
  std::vector<uint32_t> targetCopy(targetPixels, targetPixels + size_t(targetWidth) * targetHeight);
  std::transform(targetCopy.begin(), targetCopy.end(), targetCopy.begin(), premultiply);

  PixmanImage src{pixman_image_create_bits(PIXMAN_a8r8g8b8, from.width, from.height, sourceCopy.data(),
                                           from.width * 4)};
  PixmanImage dst{pixman_image_create_bits(PIXMAN_a8r8g8b8, targetWidth, targetHeight, targetCopy.data(),
                                           targetWidth * 4)};
  if (src.image == nullptr || dst.image == nullptr) {
    return false;
  }
  // Maps a target position (relative to where the clipped source lands) to
  // the source position it shows.
  pixman_transform_t transform;
  pixman_transform_init_scale(&transform, pixman_double_to_fixed(scaleX), pixman_double_to_fixed(scaleY));
  if (!pixman_image_set_transform(src.image, &transform) || !setFilter(src.image, scaleX, scaleY, mode)) {
    return false;
  }
  // Pixels at the edge of the source are repeated outward, so that the
  // filter does not fade the border of the picture into transparency.
  pixman_image_set_repeat(src.image, PIXMAN_REPEAT_PAD);

  PixmanImage mask;
  if (opacity < 1.0f) {
    const pixman_color_t colour{0, 0, 0, uint16_t(opacity * 0xFFFF + 0.5f)};
    mask.image = pixman_image_create_solid_fill(&colour);
    if (mask.image == nullptr) {
      return false;
    }
  }
  const int64_t left = int64_t(target.left) + int64_t(shiftX + 0.5);
  const int64_t top = int64_t(target.top) + int64_t(shiftY + 0.5);
  const int64_t width = std::min<int64_t>(int64_t(from.width / scaleX + 0.5), target.width);
  const int64_t height = std::min<int64_t>(int64_t(from.height / scaleY + 0.5), target.height);
  // The target clip: pixman clips to the bitmap, but positions must fit its integers.
  const ImageRect landing = clip(ImageRect{int32_t(std::clamp<int64_t>(left, INT32_MIN / 2, INT32_MAX / 2)),
                                           int32_t(std::clamp<int64_t>(top, INT32_MIN / 2, INT32_MAX / 2)),
                                           int32_t(width), int32_t(height)},
                                 targetWidth, targetHeight);
  if (landing.width == 0 || landing.height == 0) {
    return true;
  }
  const int offsetX = landing.left - int32_t(std::clamp<int64_t>(left, INT32_MIN / 2, INT32_MAX / 2));
  const int offsetY = landing.top - int32_t(std::clamp<int64_t>(top, INT32_MIN / 2, INT32_MAX / 2));
  pixman_image_composite32(PIXMAN_OP_OVER, src.image, mask.image, dst.image, offsetX, offsetY, 0, 0, landing.left,
                           landing.top, landing.width, landing.height);

  std::transform(targetCopy.begin(), targetCopy.end(), targetPixels, unpremultiply);
  return true;
}

}  // namespace QEL
