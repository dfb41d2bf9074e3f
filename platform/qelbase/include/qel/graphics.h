// The graphics helper of the GUI library (qelgui).
#pragma once

#include <cstddef>
#include <cstdint>

#include "qel/base.h"
#include "qel/guievents.h"

namespace QEL {

class IByteStream;
class IUrlBase;
struct FileTypeRecord;

struct FontRecord {
  const char* face = nullptr;  // UTF-8, owned by whoever filled the record
  float size = 0;              // points
  int32_t style = 0;           // bit 0 bold, bit 1 italic
};
static_assert(sizeof(FontRecord) == 16);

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

// An image that holds the same picture at several resolutions. It answers
// as an image with the size and pixels of its first representation (scale
// 1.0 where it has one), and through this interface for the others.
class IMultiResolutionImage : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0x6B0E3F2A, 0x91C4, 0x4E57, 0xB8A2, 0x3D7F5C10E946);

  virtual int countRepresentations() const = 0;           // 3
  virtual IImage* getRepresentation(int index) const = 0;  // 4: not retained; null out of range
  virtual float getScaleFactor(int index) const = 0;       // 5: 0 out of range

 protected:
  ~IMultiResolutionImage() = default;
};

// A rectangle of pixels: left and top edge, width and height.
struct ImageRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t width = 0;
  int32_t height = 0;
};
static_assert(sizeof(ImageRect) == 16);

// Draws into the bitmap that it was made for (and holds a reference to).
class IGraphicsPort : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0x2F8D61B5, 0x4C07, 0x4A93, 0x9E1D, 0x58B3A6C2F074);

  // Modes of drawImage.
  static constexpr int kDrawNearest = 0;       // the nearest pixel: hard edges, for pixel art
  static constexpr int kDrawInterpolated = 1;  // filtered: what thumbnails want

  // 49: the source rectangle of the image, scaled to the target rectangle,
  // composed over the bitmap with the opacity (0 to 1). Parts of either
  // rectangle outside their image are clipped. False for an empty
  // rectangle, an opacity outside [0, 1] or an unknown mode.
  virtual bool drawImage(IImage& image, const ImageRect& source, const ImageRect& target, float opacity,
                         int mode) = 0;

 protected:
  ~IGraphicsPort() = default;
};

// A colour fill: a solid colour, or a brush object of a theme (a gradient).
struct BrushRecord {
  static constexpr int32_t kSolid = 0;
  static constexpr int32_t kObject = 1;

  int32_t kind = kSolid;
  uint32_t colour = 0xFF000000u;
  IUnknown* brush = nullptr;  // kObject: held by whoever filled the record
};
static_assert(sizeof(BrushRecord) == 16);
static_assert(offsetof(BrushRecord, brush) == 8);

// A vertical gradient from a theme's style.
class IGradientBrush : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0x5C0E8A37, 0x1D64, 0x4F2B, 0x8B93, 0x6A47D0E15C28);

  virtual uint32_t getStartColor() const = 0;  // 3: the colour at the top
  virtual uint32_t getEndColor() const = 0;    // 4: the colour at the bottom

 protected:
  ~IGradientBrush() = default;
};

// A place to draw into: a window's area, an image or (without a display) a
// recording. Texts are UTF-8.
class IGraphics : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0x91B3F26D, 0x4A05, 0x4C7E, 0xB1D8, 0x2E60C9A74F13);

  virtual void getRect(Rect& rect) const = 0;                                           // 3: the area to draw
  virtual void drawImage(IImage& image, const Rect& target, float opacity) = 0;         // 4: scaled to target
  virtual void fillRect(const Rect& rect, const BrushRecord& brush) = 0;                // 5
  virtual void drawRect(const Rect& rect, uint32_t colour, float width) = 0;            // 6: the frame
  virtual void fillRoundRect(const Rect& rect, int radius, const BrushRecord& brush) = 0;       // 7
  virtual void drawRoundRect(const Rect& rect, int radius, uint32_t colour, float width) = 0;  // 8
  // 9: the text's top-left corner at position.
  virtual void drawText(const char* text, const Point& position, const FontRecord& font,
                        const BrushRecord& brush) = 0;

 protected:
  ~IGraphics() = default;
};

// Answered by a graphics that has real glyph metrics (one on a display).
class ITextMetrics : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0x9407EC58, 0x4222, 0x4165, 0xB2CE, 0x1664F04646C4);

  // 3: the size the text (UTF-8, plain) takes on one line in the font, as a
  // rectangle at (0, 0); false, bounds unchanged, for a null text.
  virtual bool getTextBounds(Rect& bounds, const char* text, const FontRecord& font) = 0;
  // 4: as IGraphicsHelper::measureText, with the glyphs' own sizes.
  virtual bool measureText(Rect& rect, const char* text, const FontRecord& font, int32_t options,
                           int32_t minimumLines) = 0;

 protected:
  ~ITextMetrics() = default;
};
// The graphics helper measures text through the presenter in force when it
// answers ITextMetrics (a presenter on a display), else with the fixed
// proportions of a run without a display.

// A draw event (class kView, subtype kDraw) carries the graphics to draw
// through in its value: not retained, valid while the event is handled.
inline ViewEvent makeDrawEvent(IGraphics& graphics) {
  ViewEvent event;
  event.header.subtype = ViewEventType::kDraw;
  event.value = static_cast<int64_t>(reinterpret_cast<intptr_t>(&graphics));
  return event;
}
// The graphics of a draw event; null for any other event or a draw event
// that carries none.
inline IGraphics* getDrawGraphics(const GUIEvent& event) {
  if (event.eventClass != EventClass::kView || event.subtype != ViewEventType::kDraw) {
    return nullptr;
  }
  return reinterpret_cast<IGraphics*>(static_cast<intptr_t>(eventRecord<ViewEvent>(event).value));
}

// One call a recording graphics received. The record holds what the call
// was given: the text and the font's face are the recording's, the image
// and brush are not retained.
struct DrawRecord {
  static constexpr int32_t kImage = 4;
  static constexpr int32_t kFillRect = 5;
  static constexpr int32_t kFrameRect = 6;
  static constexpr int32_t kFillRoundRect = 7;
  static constexpr int32_t kFrameRoundRect = 8;
  static constexpr int32_t kText = 9;

  int32_t kind = 0;
  Rect rect;            // kText: the position in left and top
  int32_t radius = 0;
  uint32_t colour = 0;  // the frame's colour
  float width = 0;      // the frame's width; kImage: the opacity
  BrushRecord brush;
  IImage* image = nullptr;
  const char* text = "";
  FontRecord font;
};

// Draws nothing and keeps every call, so that tests and headless runs can
// see what would have been drawn.
class IRecordingGraphics : public IGraphics {
 public:
  static constexpr UID iid = makeUID(0x3E7A0C95, 0x62D1, 0x4B8F, 0xA4C0, 0x15D93B86E2A7);

  virtual int countRecords() const = 0;                          // 20
  virtual bool getRecord(DrawRecord& record, int index) const = 0;  // 21: false out of range

 protected:
  ~IRecordingGraphics() = default;
};

// Colours are 0xAARRGGBB.
class IGraphicsHelper : public IUnknown {
 public:
  // 3: parses "#RRGGBB" or "#RRGGBBAA"; false leaves colour unchanged.
  virtual bool parseColor(uint32_t& colour, const char* text) = 0;
  // 4: writes the colour's text ("#RRGGBB", with "AA" appended when the colour
  // is not opaque and flags bit 0 is set) into buffer; false when it does not fit.
  virtual bool colorToText(uint32_t colour, char* buffer, int size, int flags) = 0;
  // 5: the font that views use when their style names none. The face stays
  // valid for the whole process.
  virtual void getDefaultFont(FontRecord& font) = 0;

  // Options of measureText.
  static constexpr int32_t kWrapWords = 0x01;     // break lines at the width, between words where possible
  static constexpr int32_t kKeepLineBreaks = 0x10;  // a line feed in the text starts a new line
  // 10: the height that the text (UTF-8) takes in rect's width when set in
  // the font: rect.bottom becomes rect.top plus that height; left, top and
  // right stay. At least minimumLines lines high, so that an empty text
  // still takes room. Without a display there are no glyph metrics: a
  // character is 0.6 of the font size wide, a line 1.25 of it high (both
  // rounded up; a font without a size counts as 10 points). A width of 0
  // or less wraps nothing. False, rect unchanged, for a null text.
  virtual bool measureText(Rect& rect, const char* text, const FontRecord& font, int32_t options,
                           int32_t minimumLines) = 0;

  // 15: a new image (one reference) read from the file, a PNG by the
  // extension of its name (ignoring case); null when the Url names no file
  // that the file system can open or the file is no readable PNG.
  virtual IImage* loadImageFile(const IUrlBase& url) = 0;
  // 7: the size the text (UTF-8) takes on one line in the font, as a
  // rectangle at (0, 0); false, bounds unchanged, for a null text. Without a
  // display there are no glyph metrics: a character is 0.6 of the font size
  // wide, a line 1.25 of it high (both rounded up; a font without a size
  // counts as 10 points).
  virtual bool getTextBounds(Rect& bounds, const char* text, const FontRecord& font) = 0;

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
  // 20: a new port (one reference) drawing into the bitmap; null for an
  // image that holds no pixels.
  virtual IGraphicsPort* createGraphicsPort(IImage& bitmap) = 0;
  // 32: a new multi-resolution image (one reference) of the count images
  // (each retained) with their scale factors, smallest first as given; null
  // when count is below 1, an image is null or a factor is not positive.
  virtual IImage* createMultiResolutionImage(IImage* const* images, const float* scaleFactors, int count) = 0;

  static constexpr int kBitmapFormatRGBA = 1;
  // Larger images are neither made nor read, so a damaged or hostile file
  // cannot ask for more than 256 MB of pixels.
  static constexpr int kMaxImageSide = 8192;

 protected:
  ~IGraphicsHelper() = default;
};

}  // namespace QEL

QEL_EXPORT QEL::IGraphicsHelper* QELGetGraphicsHelper();
// A new recording graphics (one reference) whose area is rect.
QEL_EXPORT QEL::IRecordingGraphics* QELCreateRecordingGraphics(const QEL::Rect& rect);

typedef struct _cairo cairo_t;
// A new graphics (one reference) drawing into the Cairo context (retained)
// inside area, text through Pango as plain text; it also answers
// ITextMetrics. Null for a null or failed context.
QEL_EXPORT QEL::IGraphics* QELCreateCairoGraphics(cairo_t* context, const QEL::Rect& area);
// New text metrics (one reference) of Pango, for a presenter on a display
// to answer as its ITextMetrics.
QEL_EXPORT QEL::ITextMetrics* QELCreateTextMetrics();
