// The graphics helper of the GUI library (qelgui).
#pragma once

#include "qel/base.h"

namespace QEL {

class IByteStream;
struct FileTypeRecord;

// An image of the GUI library: width x height pixels, 0xAARRGGBB each (not
// premultiplied), stored row after row from the top.
class IImage : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0x184C6791, 0x8392, 0x4569, 0xA15D, 0x883EA95A6DC5);

  virtual int getWidth() const = 0;   // 3
  virtual int getHeight() const = 0;  // 4
  // 5: width * height pixels, writable; the image keeps them.
  virtual uint32_t* getPixels() = 0;

 protected:
  ~IImage() = default;
};

// Colours are 0xAARRGGBB.
class IGraphicsHelper : public IUnknown {
 public:
  // 3: parses "#RRGGBB" or "#RRGGBBAA"; false leaves colour unchanged.
  virtual bool parseColor(uint32_t& colour, const char* text) = 0;
  // 4: writes the colour's text ("#RRGGBB", with "AA" appended when the colour
  // is not opaque and flags bit 0 is set) into buffer; false when it does not fit.
  virtual bool colorToText(uint32_t colour, char* buffer, int size, int flags) = 0;

  // The file type chooses the format: a type whose MIME type is "image/png"
  // or whose extension is "png" (either ignoring case) is PNG, the one format
  // of this library; any other type is refused.
  // 17: a new image (one reference) read from the stream's current position,
  // or null when the stream holds no readable image of the type.
  virtual IImage* loadImage(IByteStream& stream, const FileTypeRecord& type) = 0;
  // 18: writes the image to the stream; false when the type is refused or the
  // image cannot be encoded or written. PNG takes no options (options may be null).
  virtual bool saveImage(IByteStream& stream, IImage& image, const FileTypeRecord& type, IUnknown* options) = 0;
  // 19: a new image (one reference) of width x height transparent pixels,
  // whatever the (display) scale factor; null unless the format is
  // kBitmapFormatRGBA, both sizes lie in [1, kMaxImageSide] and the scale is
  // positive.
  virtual IImage* createBitmap(int width, int height, int format, float scale) = 0;

  static constexpr int kBitmapFormatRGBA = 1;
  // Larger images are neither made nor read, so a damaged or hostile file
  // cannot ask for more than 256 MB of pixels.
  static constexpr int kMaxImageSide = 8192;

 protected:
  ~IGraphicsHelper() = default;
};

}  // namespace QEL

QEL_EXPORT QEL::IGraphicsHelper* QELGetGraphicsHelper();
