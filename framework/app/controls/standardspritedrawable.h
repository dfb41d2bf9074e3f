// StandardSpriteDrawable: draws a drag image in the theme's "Standard.Sprite"
// style: a filled (rounded) box, or a background image, holding lines of
// text with optional icons.
#pragma once

#include <list>

#include "app/controls/brush.h"
#include "app/controls/spriteitem.h"
#include "foundation/object/object.h"
#include "qel/sprite.h"

namespace QEL {

class IVisualStyle;

class StandardSpriteDrawable : public Object, public ISpriteDrawable {
  QEL_DECLARE_CLASS(StandardSpriteDrawable)
 public:
  static constexpr const char* kStyleName = "Standard.Sprite";
  static constexpr float kOpacity = 0.8f;

  StandardSpriteDrawable() = default;

  tresult queryInterface(const UID& interfaceId, void** obj) override;
  uint32_t retain() override { return Object::retain(); }
  uint32_t release() override { return Object::release(); }

  // Takes the style's entries, each keeping its default (or, for metrics,
  // its current value) when the style has none or is null. The text font
  // and colour are the caller's.
  void applyStyle(const IVisualStyle* style, Font& textFont, Brush& textBrush);

  // Appends a line (the drawable takes a reference).
  void addLine(SpriteItem* item);
  const std::list<SharedPtr<SpriteItem>>& getLines() const { return lines; }

  // Measures and places the lines; false when there are none. A single icon
  // among the first lines moves to a large icon left of them.
  bool arrangeLines();

  // ISpriteDrawable
  void draw(IGraphics& graphics) override;
  float getOpacity() const override { return kOpacity; }
  void reserved() override {}

  Brush fill = Brush::solid(0xFFFFFFFFu);
  uint32_t borderColor = 0xFF000000u;
  float borderWidth = 0;
  SharedPtr<IImage> backgroundImage;
  int32_t margin = 3;
  int32_t spacing = 2;
  int32_t radius = 0;
  int32_t minWidth = 0;
  // The layout's result.
  int32_t width = 0;
  int32_t height = 0;

 protected:
  ~StandardSpriteDrawable() override = default;

 private:
  void moveIconToFront();
  void layout();

  std::list<SharedPtr<SpriteItem>> lines;
};

}  // namespace QEL
