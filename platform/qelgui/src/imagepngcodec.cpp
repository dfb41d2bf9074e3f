#include "imagepngcodec.h"

#include <png.h>
#include <strings.h>

#include <bit>
#include <cstddef>
#include <new>
#include <vector>

#include "image.h"
#include "qel/bytestream.h"
#include "qel/filetypes.h"

namespace QEL {

namespace {

// Pixels are 0xAARRGGBB words, which lie in memory as B, G, R, A only on a
// little-endian machine.
static_assert(std::endian::native == std::endian::little);
constexpr png_uint_32 kPixelFormat = PNG_FORMAT_BGRA;

// No PNG of the largest image we accept comes near this; a stream that goes
// on beyond it is not read to its end.
constexpr size_t kMaxEncodedBytes = size_t(IGraphicsHelper::kMaxImageSide) * IGraphicsHelper::kMaxImageSide * 4 * 2;

bool sameText(const char* text, const char* expected) { return text != nullptr && strcasecmp(text, expected) == 0; }

bool isAcceptedSize(png_uint_32 width, png_uint_32 height) {
  return width >= 1 && height >= 1 && width <= png_uint_32(IGraphicsHelper::kMaxImageSide) &&
         height <= png_uint_32(IGraphicsHelper::kMaxImageSide);
}

// The rest of the stream; false when it could not be read or is too long.
bool readAll(IByteStream& stream, std::vector<unsigned char>& bytes) {
  constexpr int kChunk = 64 * 1024;
  try {
    for (;;) {
      const size_t used = bytes.size();
      if (used > kMaxEncodedBytes) {
        return false;
      }
      bytes.resize(used + kChunk);
      const int count = stream.read(bytes.data() + used, kChunk);
      if (count <= 0 || count > kChunk) {
        bytes.resize(used);
        return count == 0;
      }
      bytes.resize(used + static_cast<size_t>(count));
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
}

bool writeAll(IByteStream& stream, const unsigned char* bytes, size_t size) {
  while (size > 0) {
    const int chunk = size > (1u << 30) ? (1 << 30) : static_cast<int>(size);
    const int written = stream.write(bytes, chunk);
    if (written <= 0) {
      return false;
    }
    bytes += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

// Frees libpng's state on every way out (also after libpng freed it itself,
// which leaves nothing to free).
class PngImage {
 public:
  PngImage() {
    image.version = PNG_IMAGE_VERSION;
  }
  PngImage(const PngImage&) = delete;
  PngImage& operator=(const PngImage&) = delete;
  ~PngImage() { png_image_free(&image); }

  png_image image{};
};

}  // namespace

bool ImagePngCodec::handles(const FileTypeRecord& type) {
  return sameText(type.mimeType, "image/png") || sameText(type.extension, "png");
}

Image* ImagePngCodec::decode(IByteStream& stream) {
  std::vector<unsigned char> bytes;
  if (!readAll(stream, bytes) || bytes.empty()) {
    return nullptr;
  }
  PngImage png;
  if (png_image_begin_read_from_memory(&png.image, bytes.data(), bytes.size()) == 0) {
    return nullptr;
  }
  // Checked before anything of the image's size is allocated.
  if (!isAcceptedSize(png.image.width, png.image.height)) {
    return nullptr;
  }
  png.image.format = kPixelFormat;
  Image* image = Image::create(static_cast<int>(png.image.width), static_cast<int>(png.image.height));
  if (image == nullptr) {
    return nullptr;
  }
  if (png_image_finish_read(&png.image, nullptr, image->getPixels(), 0, nullptr) == 0) {
    image->release();
    return nullptr;
  }
  return image;
}

bool ImagePngCodec::encode(IByteStream& stream, IImage& image) {
  const int width = image.getWidth();
  const int height = image.getHeight();
  const uint32_t* pixels = image.getPixels();
  if (pixels == nullptr || width < 1 || height < 1 || !isAcceptedSize(png_uint_32(width), png_uint_32(height))) {
    return false;
  }
  PngImage png;
  png.image.width = png_uint_32(width);
  png.image.height = png_uint_32(height);
  png.image.format = kPixelFormat;
  png_alloc_size_t size = 0;
  if (png_image_write_to_memory(&png.image, nullptr, &size, 0, pixels, 0, nullptr) == 0) {
    return false;
  }
  std::vector<unsigned char> bytes;
  try {
    bytes.resize(size);
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (png_image_write_to_memory(&png.image, bytes.data(), &size, 0, pixels, 0, nullptr) == 0) {
    return false;
  }
  return writeAll(stream, bytes.data(), size);
}

}  // namespace QEL
