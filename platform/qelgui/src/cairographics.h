// CairoGraphics: the graphics that views draw through on a display, mapped
// onto a Cairo context (a window's surface, or an image surface); text is
// laid out, measured and drawn through Pango, always as plain text.
#pragma once

#include <cairo.h>
#include <pango/pango.h>

#include "qel/graphics.h"
#include "qel/refcountedobject.h"

namespace QEL {

struct CairoRect;

class CairoGraphics final : public RefCountedObject<IGraphics>, public ITextMetrics {
 public:
  // Draws into the context (retained) inside area; nothing reaches the
  // context outside area. The context's state is given back when the
  // graphics goes.
  static CairoGraphics* create(cairo_t* context, const Rect& area) { return new CairoGraphics(context, area); }

  void getRect(Rect& rect) const override { rect = area_; }
  void drawImage(IImage& image, const Rect& target, float opacity) override;
  void fillRect(const Rect& rect, const BrushRecord& brush) override;
  void drawRect(const Rect& rect, uint32_t colour, float width) override;
  void fillRoundRect(const Rect& rect, int radius, const BrushRecord& brush) override;
  void drawRoundRect(const Rect& rect, int radius, uint32_t colour, float width) override;
  void drawText(const char* text, const Point& position, const FontRecord& font, const BrushRecord& brush) override;

  tresult queryInterface(const UID& requested, void** obj) override {
    return RefCountedObject<IGraphics>::queryInterface(requested, obj);
  }
  uint32_t retain() override { return RefCountedObject<IGraphics>::retain(); }
  uint32_t release() override { return RefCountedObject<IGraphics>::release(); }

  // ITextMetrics
  bool getTextBounds(Rect& bounds, const char* text, const FontRecord& font) override;
  bool measureText(Rect& rect, const char* text, const FontRecord& font, int32_t options,
                   int32_t minimumLines) override;

 private:
  CairoGraphics(cairo_t* context, const Rect& area);
  ~CairoGraphics() override;

  void* otherInterface(const UID& requested) override {
    return requested == ITextMetrics::iid ? static_cast<ITextMetrics*>(this) : nullptr;
  }

  PangoLayout* makeLayout(const char* text, const FontRecord& font);
  void setBrush(const CairoRect& rect, const BrushRecord& brush);
  void setColour(uint32_t colour);
  void roundRectPath(const CairoRect& rect, int radius, double inset);

  cairo_t* context_;
  Rect area_;
};

}  // namespace QEL
