/*
 * Turns drawing calls into Cairo paths, fills and strokes, and text into Pango layouts. The
 * constructor saves the context's state and clips to the area, and the destructor restores it; in
 * between, the drawing methods bracket their own changes with a save and a restore, so no colour,
 * line width or scale leaks into the next call. Rectangles first become bounded doubles, then
 * setBrush() or setColour() picks the source, then the shape is painted. Measuring and drawing
 * share makeLayout(), so measured text matches drawn text. The exported functions at the end
 * create the object over a caller's context or over a tiny surface of their own.
 */
#include "cairographics.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

namespace QEL {

// A rectangle as Cairo takes it.
struct CairoRect {
  double left, top, right, bottom;
  double width() const { return right - left; }
  double height() const { return bottom - top; }
  // Negated so that a NaN side counts as empty, as a zero or inverted one does.
  bool isEmpty() const { return !(width() > 0.0 && height() > 0.0); }
};

namespace {

constexpr float kFallbackFontSize = 10.0f;
// FreeType takes no glyph of a million points (and Pango no negative size
// after the wrap to int): sizes come from themes, so they are held to one
// far above any window's text.
constexpr float kLargestFontSize = 4096.0f;

// Takes one byte of the colour to the range 0 to 1. For 0x80FF4000, shift 24 gives 128/255, about
// 0.5, shift 16 gives 1.0, shift 8 about 0.25 and shift 0 gives 0.
double channel(uint32_t colour, int shift) { return static_cast<double>((colour >> shift) & 0xFFu) / 255.0; }

// Cairo keeps coordinates in 24.8 fixed point and wraps what lies beyond,
// so rectangles are taken in doubles (a rectangle across the whole int
// range has no int width) and held within a range far past any screen.
constexpr double kFarthest = double(1 << 22);

double bounded(double coordinate) { return std::clamp(coordinate, -kFarthest, kFarthest); }

CairoRect cairoRectOf(double left, double top, double right, double bottom) {
  return CairoRect{bounded(left), bounded(top), bounded(right), bounded(bottom)};
}
CairoRect cairoRectOf(const Rect& rect) { return cairoRectOf(rect.left, rect.top, rect.right, rect.bottom); }

// Cairo wants premultiplied pixels; the library's images are straight.
cairo_surface_t* premultipliedCopy(IImage& image) {
  const int width = image.getWidth();
  const int height = image.getHeight();
  const uint32_t* pixels = image.getPixels();
  if (width <= 0 || height <= 0 || pixels == nullptr) {
    return nullptr;
  }
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  // Cairo reports failure through an error surface, not a null pointer, so the status has to be
  // asked.
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  // Cairo requires a flush before its pixels are touched directly and a mark_dirty afterwards;
  // without them it may work from stale contents.
  cairo_surface_flush(surface);
  unsigned char* data = cairo_image_surface_get_data(surface);
  // The stride counts bytes and may exceed four times the width, so rows are found from the byte
  // pointer, while the source rows are packed without gaps.
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
    for (int x = 0; x < width; ++x) {
      const uint32_t pixel = pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
      const uint32_t alpha = pixel >> 24;
      // Adding 127 rounds to the nearest value: 201 at alpha 128 gives (25728 + 127) / 255 = 101,
      // where plain division would give 100. Alpha 255 leaves the value as it was.
      auto scaled = [alpha](uint32_t value) { return (value * alpha + 127u) / 255u; };
      row[x] = (alpha << 24) | (scaled((pixel >> 16) & 0xFFu) << 16) | (scaled((pixel >> 8) & 0xFFu) << 8) |
               scaled(pixel & 0xFFu);
    }
  }
  cairo_surface_mark_dirty(surface);
  return surface;
}

}  // namespace

// Takes a reference of its own to the context. An inverted area is clipped to zero size, so
// nothing is drawn, while getRect() still reports the area as it was given.
CairoGraphics::CairoGraphics(cairo_t* context, const Rect& area) : context_(cairo_reference(context)), area_(area) {
  cairo_save(context_);
  const CairoRect clip = cairoRectOf(area_);
  cairo_rectangle(context_, clip.left, clip.top, std::max(clip.width(), 0.0), std::max(clip.height(), 0.0));
  cairo_clip(context_);
}

// The restore matches the save in the constructor and must come before the reference is dropped,
// which may free the context. It only reaches that save if the drawing methods have balanced their
// own.
CairoGraphics::~CairoGraphics() {
  cairo_restore(context_);
  cairo_destroy(context_);
}

void CairoGraphics::setColour(uint32_t colour) {
  cairo_set_source_rgba(context_, channel(colour, 16), channel(colour, 8), channel(colour, 0), channel(colour, 24));
}

// Sets the source for the next fill or text. A gradient runs from the top to the bottom of rect,
// so callers pass the box of the shape they are about to paint. A brush object that offers no
// gradient falls back to the record's plain colour.
void CairoGraphics::setBrush(const CairoRect& rect, const BrushRecord& brush) {
  if (brush.kind == BrushRecord::kObject && brush.brush != nullptr) {
    void* queried = nullptr;
    if (brush.brush->queryInterface(IGradientBrush::iid, &queried) == kResultOk && queried != nullptr) {
      auto* gradient = static_cast<IGradientBrush*>(queried);
      const uint32_t start = gradient->getStartColor();
      const uint32_t end = gradient->getEndColor();
      // Both colours have been read by now, so the reference gained from queryInterface() can go.
      gradient->release();
      cairo_pattern_t* pattern = cairo_pattern_create_linear(0, rect.top, 0, rect.bottom);
      cairo_pattern_add_color_stop_rgba(pattern, 0, channel(start, 16), channel(start, 8), channel(start, 0),
                                        channel(start, 24));
      cairo_pattern_add_color_stop_rgba(pattern, 1, channel(end, 16), channel(end, 8), channel(end, 0),
                                        channel(end, 24));
      cairo_set_source(context_, pattern);
      // The context holds its own reference to the pattern once it is the source.
      cairo_pattern_destroy(pattern);
      return;
    }
  }
  setColour(brush.colour);
}

void CairoGraphics::drawImage(IImage& image, const Rect& rect, float opacity) {
  const CairoRect target = cairoRectOf(rect);
  if (target.isEmpty() || !(opacity > 0.0f)) {
    return;
  }
  // Made before the save, so that returning on failure leaves no save without its restore.
  cairo_surface_t* source = premultipliedCopy(image);
  if (source == nullptr) {
    return;
  }
  cairo_save(context_);
  // The clip is needed because the padded source below has no edge: the paint would otherwise
  // cover the whole area.
  cairo_rectangle(context_, target.left, target.top, target.width(), target.height());
  cairo_clip(context_);
  // Moved first and scaled second, so the offset is not scaled. A 100 by 50 image drawn into 10,
  // 20, 210, 70 is scaled by 2 and 1, and its right edge lands on 10 + 100 * 2 = 210.
  cairo_translate(context_, target.left, target.top);
  cairo_scale(context_, target.width() / image.getWidth(), target.height() / image.getHeight());
  cairo_set_source_surface(context_, source, 0, 0);
  // Beyond the image its edge pixels are repeated, so a scaled image does not fade into
  // transparency along its border.
  cairo_pattern_set_extend(cairo_get_source(context_), CAIRO_EXTEND_PAD);
  cairo_paint_with_alpha(context_, std::min(opacity, 1.0f));
  cairo_restore(context_);
  cairo_surface_destroy(source);
}

void CairoGraphics::fillRect(const Rect& rect, const BrushRecord& brush) {
  const CairoRect box = cairoRectOf(rect);
  if (box.isEmpty()) {
    return;
  }
  cairo_save(context_);
  setBrush(box, brush);
  cairo_rectangle(context_, box.left, box.top, box.width(), box.height());
  cairo_fill(context_);
  cairo_restore(context_);
}

void CairoGraphics::drawRect(const Rect& rect, uint32_t colour, float width) {
  // With radius 0 roundRectPath() takes its plain rectangle branch.
  drawRoundRect(rect, 0, colour, width);
}

// The path of the rectangle moved inwards by inset on every side, its
// corners rounded by radius (no more than half the shorter side).
void CairoGraphics::roundRectPath(const CairoRect& rect, int radius, double inset) {
  const double left = rect.left + inset;
  const double top = rect.top + inset;
  const double right = rect.right - inset;
  const double bottom = rect.bottom - inset;
  // The radius shrinks with the inset, so the corners keep the same centre: radius 8 with inset 1
  // gives 7. The inset must not exceed half the shorter side, or the upper bound falls below zero,
  // which std::clamp does not allow; drawRoundRect() passes at most a quarter.
  const double r = std::clamp(static_cast<double>(radius) - inset, 0.0, std::min(right - left, bottom - top) / 2.0);
  // The path is not part of what cairo_save() keeps, so anything left in it would be painted along
  // with this shape.
  cairo_new_path(context_);
  if (r <= 0.0) {
    cairo_rectangle(context_, left, top, right - left, bottom - top);
    return;
  }
  constexpr double kQuarter = M_PI / 2.0;
  // The arcs go clockwise from the top right corner. Cairo joins each arc to the end of the one
  // before with a straight line, which makes the right, bottom and left sides; closing the path
  // adds the top.
  cairo_arc(context_, right - r, top + r, r, -kQuarter, 0);
  cairo_arc(context_, right - r, bottom - r, r, 0, kQuarter);
  cairo_arc(context_, left + r, bottom - r, r, kQuarter, 2 * kQuarter);
  cairo_arc(context_, left + r, top + r, r, 2 * kQuarter, 3 * kQuarter);
  cairo_close_path(context_);
}

void CairoGraphics::fillRoundRect(const Rect& rect, int radius, const BrushRecord& brush) {
  const CairoRect box = cairoRectOf(rect);
  if (box.isEmpty()) {
    return;
  }
  cairo_save(context_);
  setBrush(box, brush);
  roundRectPath(box, radius, 0.0);
  cairo_fill(context_);
  cairo_restore(context_);
}

// The frame lies inside the rectangle, as a fill of the same rectangle
// would cover it.
void CairoGraphics::drawRoundRect(const Rect& rect, int radius, uint32_t colour, float width) {
  const CairoRect box = cairoRectOf(rect);
  if (box.isEmpty() || !(width > 0.0f)) {
    return;
  }
  // Held to half the shorter side: a 10 by 4 rectangle with width 5 gets a line of 2, which
  // already fills it completely.
  const double lineWidth = std::min<double>(width, std::min(box.width(), box.height()) / 2.0);
  cairo_save(context_);
  setColour(colour);
  cairo_set_line_width(context_, lineWidth);
  // A stroke is centred on its path, so moving the path in by half the line width puts the outer
  // edge on the rectangle.
  roundRectPath(box, radius, lineWidth / 2.0);
  cairo_stroke(context_);
  cairo_restore(context_);
}

// The caller owns the returned layout and must unref it. The text must not be null.
PangoLayout* CairoGraphics::makeLayout(const char* text, const FontRecord& font) {
  PangoLayout* layout = pango_cairo_create_layout(context_);
  PangoFontDescription* description = pango_font_description_new();
  pango_font_description_set_family(description, font.face != nullptr && *font.face != '\0' ? font.face : "Sans");
  // Zero, negative and NaN sizes all fail the comparison and get the fallback. Pango counts in
  // units of 1/1024 point, so size 10.5 becomes 10752.
  const float size = font.size > 0.0f ? std::min(font.size, kLargestFontSize) : kFallbackFontSize;
  pango_font_description_set_size(description, static_cast<gint>(std::lround(size * PANGO_SCALE)));
  // The style is a set of bits: 1 is bold, 2 is italic and 3 is both.
  pango_font_description_set_weight(description, (font.style & 1) != 0 ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_style(description, (font.style & 2) != 0 ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  pango_layout_set_font_description(layout, description);
  pango_font_description_free(description);
  // Text comes from outside (device names, versions, documents): it is shown
  // as it stands, never read as markup, and bytes that are no UTF-8 show as
  // replacement characters instead of upsetting Pango.
  const gssize length = static_cast<gssize>(std::strlen(text));
  if (g_utf8_validate(text, length, nullptr)) {
    pango_layout_set_text(layout, text, static_cast<int>(length));
  } else {
    gchar* valid = g_utf8_make_valid(text, length);
    // The repaired text can differ in length from the original, so Pango is told to find its end.
    // Pango copies the text, so it can be freed straight away.
    pango_layout_set_text(layout, valid, -1);
    g_free(valid);
  }
  return layout;
}

void CairoGraphics::drawText(const char* text, const Point& position, const FontRecord& font,
                             const BrushRecord& brush) {
  if (text == nullptr || *text == '\0') {
    return;
  }
  cairo_save(context_);
  PangoLayout* layout = makeLayout(text, font);
  int width = 0;
  int height = 0;
  pango_layout_get_pixel_size(layout, &width, &height);
  // Added in doubles, since a position near the end of the int range plus the width would
  // overflow. The box gives a gradient brush the height of the text to run over.
  const CairoRect box = cairoRectOf(position.x, position.y, double(position.x) + width, double(position.y) + height);
  setBrush(box, brush);
  cairo_move_to(context_, box.left, box.top);
  pango_cairo_show_layout(context_, layout);
  g_object_unref(layout);
  cairo_restore(context_);
}

// The bounds start at 0, 0, so right and bottom are the width and height in pixels. An empty text
// succeeds and still has the height of a line.
bool CairoGraphics::getTextBounds(Rect& bounds, const char* text, const FontRecord& font) {
  if (text == nullptr) {
    return false;
  }
  PangoLayout* layout = makeLayout(text, font);
  int width = 0;
  int height = 0;
  pango_layout_get_pixel_size(layout, &width, &height);
  g_object_unref(layout);
  bounds = Rect{0, 0, width, height};
  return true;
}

// Takes the available width from rect and changes only its bottom. A null text leaves rect
// untouched.
bool CairoGraphics::measureText(Rect& rect, const char* text, const FontRecord& font, int32_t options,
                                int32_t minimumLines) {
  if (text == nullptr) {
    return false;
  }
  std::string laid = text;
  if ((options & IGraphicsHelper::kKeepLineBreaks) == 0) {
    std::replace(laid.begin(), laid.end(), '\n', ' ');
  }
  PangoLayout* layout = makeLayout(laid.c_str(), font);
  const int64_t width = static_cast<int64_t>(rect.right) - rect.left;
  if ((options & IGraphicsHelper::kWrapWords) != 0 && width > 0) {
    // The width is capped before it is multiplied by PANGO_SCALE, so the product fits an int.
    pango_layout_set_width(layout, static_cast<int>(std::min<int64_t>(width, INT32_MAX / PANGO_SCALE)) * PANGO_SCALE);
    // Breaks between words where possible, and inside a word that is wider than the line by
    // itself.
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
  }
  int ignored = 0;
  int height = 0;
  pango_layout_get_pixel_size(layout, &ignored, &height);
  const int lines = std::max(pango_layout_get_line_count(layout), 1);
  g_object_unref(layout);
  // Rounded up so that the minimum is not short of a pixel: 50 pixels over 3 lines give 17 a line,
  // and a minimum of 4 lines then makes the height 68.
  const int64_t lineHeight = (height + lines - 1) / lines;
  const int64_t bottom = static_cast<int64_t>(rect.top) + std::max<int64_t>(height, lineHeight * minimumLines);
  rect.bottom = static_cast<int32_t>(std::min<int64_t>(bottom, INT32_MAX));
  return true;
}

}  // namespace QEL

QEL_EXPORT QEL::ITextMetrics* QELCreateTextMetrics() {
  // Measuring needs a context but draws nothing: one pixel is enough.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  // The context keeps the surface alive, so the local reference can be dropped before the status
  // is checked.
  cairo_t* context = cairo_create(surface);
  cairo_surface_destroy(surface);
  QEL::CairoGraphics* graphics = nullptr;
  if (cairo_status(context) == CAIRO_STATUS_SUCCESS) {
    graphics = QEL::CairoGraphics::create(context, QEL::Rect{0, 0, 1, 1});
  }
  // A created object holds its own reference to the context; after a failure this frees it.
  cairo_destroy(context);
  return graphics;
}

// A null context, or one already in an error state, gives null. The caller keeps its own reference
// to the context either way.
QEL_EXPORT QEL::IGraphics* QELCreateCairoGraphics(cairo_t* context, const QEL::Rect& area) {
  if (context == nullptr || cairo_status(context) != CAIRO_STATUS_SUCCESS) {
    return nullptr;
  }
  return QEL::CairoGraphics::create(context, area);
}
