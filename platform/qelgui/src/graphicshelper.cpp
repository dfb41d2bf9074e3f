#include "graphicshelper.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "image.h"
#include "imagepngcodec.h"
#include "qel/hexdigit.h"

namespace QEL {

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

bool GraphicsHelper::getTextBounds(Rect& bounds, const char* text, const FontRecord& font) {
  if (text == nullptr) {
    return false;
  }
  // Without a display there is no font rasteriser to ask, so every
  // character takes the same advance: layouts stay the same on every
  // machine, which is what the headless library is for. The negated test
  // also takes a size that is not a number for the default.
  const double size = font.size > 0.0f ? std::min<double>(font.size, kLargestSize) : kDefaultSize;
  const auto advance = static_cast<int64_t>(std::ceil(size * kAdvancePerPoint));
  const auto lineHeight = static_cast<int64_t>(std::ceil(size * kLineHeightPerPoint));
  int64_t characters = 0;
  for (const char* c = text; *c != '\0'; ++c) {
    if ((static_cast<unsigned char>(*c) & 0xC0) != 0x80) {
      ++characters;
    }
  }
  bounds = Rect{};
  bounds.right = static_cast<int32_t>(std::min<int64_t>(characters * advance, std::numeric_limits<int32_t>::max()));
  bounds.bottom = static_cast<int32_t>(lineHeight);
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

}  // namespace QEL

QEL_EXPORT QEL::IGraphicsHelper* QELGetGraphicsHelper() {
  return &QEL::GraphicsHelper::instance();
}
