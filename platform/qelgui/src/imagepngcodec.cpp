#include "imagepngcodec.h"

#include <png.h>
#include <strings.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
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

// The signature and the header chunk (length, "IHDR", 13 bytes of data, check sum).
constexpr size_t kSignatureSize = 8;
constexpr size_t kLeadSize = kSignatureSize + 4 + 4 + 13 + 4;
// Room for ancillary chunks (profiles, text) besides the pixel data.
constexpr size_t kAncillaryAllowance = size_t(16) * 1024 * 1024;

uint32_t bigEndian32(const unsigned char* bytes) {
  return (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | uint32_t(bytes[3]);
}

// Reads exactly count more bytes; false when the stream ends or fails first.
bool readExactly(IByteStream& stream, std::vector<unsigned char>& bytes, size_t count) {
  const size_t start = bytes.size();
  bytes.resize(start + count);
  size_t got = 0;
  while (got < count) {
    const int wanted = int(std::min<size_t>(count - got, 64 * 1024));
    const int n = stream.read(bytes.data() + start + got, wanted);
    if (n <= 0 || n > wanted) {
      return false;
    }
    got += size_t(n);
  }
  return true;
}

// The most encoded bytes a PNG of the header's size can sensibly take:
// its rows uncompressed at the deepest format, twice over, plus the
// ancillary allowance. Zero when the lead is no PNG header of a size we
// accept, so that nothing more is read.
size_t encodedLimitOf(const std::vector<unsigned char>& lead) {
  const unsigned char* header = lead.data() + kSignatureSize;
  if (png_sig_cmp(lead.data(), 0, kSignatureSize) != 0 || bigEndian32(header) != 13 ||
      std::memcmp(header + 4, "IHDR", 4) != 0) {
    return 0;
  }
  const png_uint_32 width = bigEndian32(header + 8);
  const png_uint_32 height = bigEndian32(header + 12);
  if (!isAcceptedSize(width, height)) {
    return 0;
  }
  const size_t rows = size_t(height) * (1 + size_t(width) * 8);
  return std::min(kMaxEncodedBytes, rows * 2 + kAncillaryAllowance);
}

// The rest of the stream after the lead; false when it could not be read
// or is longer than limit.
bool readRest(IByteStream& stream, std::vector<unsigned char>& bytes, size_t limit) {
  constexpr int kChunk = 64 * 1024;
  for (;;) {
    const size_t used = bytes.size();
    if (used > limit) {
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
}

// A PNG from the stream: the signature and the header are read and checked
// first, so that a stream that is no PNG (or one of a size we refuse)
// costs a few bytes and not the whole stream.
bool readPng(IByteStream& stream, std::vector<unsigned char>& bytes) {
  try {
    if (!readExactly(stream, bytes, kLeadSize)) {
      return false;
    }
    const size_t limit = encodedLimitOf(bytes);
    return limit != 0 && readRest(stream, bytes, limit);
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
  if (!readPng(stream, bytes)) {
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
