#include "graphicshelper.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "graphicsport.h"
#include "image.h"
#include "imagepngcodec.h"
#include "multiresolutionimage.h"
#include "qel/filesystem.h"
#include "qel/hexdigit.h"
#include "qel/presenter.h"
#include "textlayout.h"

namespace QEL {

namespace {

// Without a display there is no font rasteriser to ask, so every character
// takes the same advance: layouts stay the same on every machine, which is
// what the headless library is for. Measuring and bounds share these so that
// a text's lines and its bounds always agree.
struct TextMetrics {
  int64_t advance;
  int64_t lineHeight;
};

TextMetrics textMetricsOf(const FontRecord& font) {
  // The negated test also takes a size that is not a number for the default.
  const double size =
      font.size > 0.0f ? std::min<double>(font.size, GraphicsHelper::kLargestSize) : GraphicsHelper::kDefaultSize;
  return {static_cast<int64_t>(std::ceil(size * GraphicsHelper::kAdvancePerPoint)),
          static_cast<int64_t>(std::ceil(size * GraphicsHelper::kLineHeightPerPoint))};
}

}  // namespace

GraphicsHelper& GraphicsHelper::instance() {
  static GraphicsHelper* const helper = new GraphicsHelper();
  return *helper;
}

tresult GraphicsHelper::queryInterface(const UID& iid, void** obj) {
  if (obj == nullptr) {
    return kNoInterface;
  }
  if (iid == kIUnknownUID) {
    *obj = static_cast<IUnknown*>(this);
    return kResultOk;
  }
  *obj = nullptr;
  return kNoInterface;
}

bool GraphicsHelper::parseColor(uint32_t& colour, const char* text) {
  if (text == nullptr || text[0] != '#') {
    return false;
  }
  // At most eight digits are read, so a longer text is caught by its ninth
  // character without reading further.
  uint32_t value = 0;
  int digits = 0;
  for (const char* c = text + 1; *c != '\0'; ++c) {
    const int digit = QEL::hexDigitValue(*c);
    if (digit < 0 || digits == 8) {
      return false;
    }
    value = (value << 4) | static_cast<uint32_t>(digit);
    ++digits;
  }
  if (digits == 6) {
    colour = 0xFF000000u | value;
    return true;
  }
  if (digits == 8) {
    // The text puts alpha last; the value keeps it in the top byte.
    colour = (value >> 8) | (value << 24);
    return true;
  }
  return false;
}

bool GraphicsHelper::colorToText(uint32_t colour, char* buffer, int size, int flags) {
  if (buffer == nullptr || size <= 0) {
    return false;
  }
  static constexpr char kDigits[] = "0123456789ABCDEF";
  const bool withAlpha = (flags & kWithAlpha) != 0 && (colour >> 24) != 0xFF;
  const int length = withAlpha ? 9 : 7;
  if (size < length + 1) {
    buffer[0] = '\0';
    return false;
  }
  const uint32_t ordered = withAlpha ? ((colour << 8) | (colour >> 24)) : (colour & 0x00FFFFFFu);
  buffer[0] = '#';
  for (int i = 1; i < length; ++i) {
    const int shift = 4 * (length - 1 - i);
    buffer[i] = kDigits[(ordered >> shift) & 0xF];
  }
  buffer[length] = '\0';
  return true;
}

void GraphicsHelper::getDefaultFont(FontRecord& font) {
  font.face = "Sans";
  font.size = kDefaultSize;
  font.style = 0;
}

namespace {

// The presenter's real glyph metrics (one reference), null without a display.
ITextMetrics* presentersTextMetrics() {
  IPresenter* presenter = QELGetPresenter();
  void* metrics = nullptr;
  if (presenter == nullptr || presenter->queryInterface(ITextMetrics::iid, &metrics) != kResultOk) {
    return nullptr;
  }
  return static_cast<ITextMetrics*>(metrics);
}

}  // namespace

bool GraphicsHelper::measureText(Rect& rect, const char* text, const FontRecord& font, int32_t options,
                                 int32_t minimumLines) {
  if (text == nullptr) {
    return false;
  }
  if (ITextMetrics* real = presentersTextMetrics()) {
    const bool measured = real->measureText(rect, text, font, options, minimumLines);
    real->release();
    return measured;
  }
  const TextMetrics metrics = textMetricsOf(font);
  const int64_t width = static_cast<int64_t>(rect.right) - rect.left;
  int64_t lines = countTextLines(text, width / metrics.advance, (options & kWrapWords) != 0,
                                 (options & kKeepLineBreaks) != 0);
  if (lines < minimumLines) {
    lines = minimumLines;
  }
  // A height that would not fit the rectangle's coordinates is cut off there.
  const int64_t bottom = static_cast<int64_t>(rect.top) + lines * metrics.lineHeight;
  rect.bottom = static_cast<int32_t>(std::min<int64_t>(bottom, std::numeric_limits<int32_t>::max()));
  return true;
}

IImage* GraphicsHelper::loadImageFile(const IUrlBase& url) {
  char path[4096];
  if (!url.toPosixPath(path, sizeof path)) {
    return nullptr;
  }
  const char* dot = std::strrchr(path, '.');
  const char* slash = std::strrchr(path, '/');
  if (dot == nullptr || (slash != nullptr && dot < slash) || strcasecmp(dot, ".png") != 0) {
    return nullptr;
  }
  IFileSystem* fileSystem = QELGetFileSystem();
  IByteStream* stream = fileSystem != nullptr ? fileSystem->openStream(url, FileOpenMode::kReadFile, 0) : nullptr;
  if (stream == nullptr) {
    return nullptr;
  }
  IImage* image = ImagePngCodec::decode(*stream);
  stream->release();
  return image;
}

bool GraphicsHelper::getTextBounds(Rect& bounds, const char* text, const FontRecord& font) {
  if (text == nullptr) {
    return false;
  }
  if (ITextMetrics* real = presentersTextMetrics()) {
    const bool measured = real->getTextBounds(bounds, text, font);
    real->release();
    return measured;
  }
  const TextMetrics metrics = textMetricsOf(font);
  int64_t characters = 0;
  for (const char* c = text; *c != '\0'; ++c) {
    if ((static_cast<unsigned char>(*c) & 0xC0) != 0x80) {
      ++characters;
    }
  }
  bounds = Rect{};
  bounds.right =
      static_cast<int32_t>(std::min<int64_t>(characters * metrics.advance, std::numeric_limits<int32_t>::max()));
  bounds.bottom = static_cast<int32_t>(metrics.lineHeight);
  return true;
}

IImage* GraphicsHelper::loadImage(IByteStream& stream, const FileTypeRecord& type) {
  return ImagePngCodec::handles(type) ? ImagePngCodec::decode(stream) : nullptr;
}

bool GraphicsHelper::saveImage(IByteStream& stream, IImage& image, const FileTypeRecord& type,
                               IUnknown* /*options: PNG has none*/) {
  return ImagePngCodec::handles(type) && ImagePngCodec::encode(stream, image);
}

IImage* GraphicsHelper::createBitmap(int width, int height, int format, float scale) {
  // The negated test also turns away a scale that is not a number.
  if (format != kBitmapFormatRGBA || !(scale > 0.0f)) {
    return nullptr;
  }
  return Image::create(width, height);
}

IGraphicsPort* GraphicsHelper::createGraphicsPort(IImage& bitmap) {
  if (bitmap.getPixels() == nullptr || bitmap.getWidth() < 1 || bitmap.getHeight() < 1) {
    return nullptr;
  }
  return new (std::nothrow) GraphicsPort(bitmap);
}

IImage* GraphicsHelper::createMultiResolutionImage(IImage* const* images, const float* scaleFactors, int count) {
  return MultiResolutionImage::create(images, scaleFactors, count);
}

}  // namespace QEL

QEL_EXPORT QEL::IGraphicsHelper* QELGetGraphicsHelper() {
  return &QEL::GraphicsHelper::instance();
}
