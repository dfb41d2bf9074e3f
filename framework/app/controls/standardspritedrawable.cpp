/*
 * Turns a list of text and icon lines into a drawn box. applyStyle sets the colours and metrics,
 * addLine fills the list, and arrangeLines then fixes the positions and the total size that draw
 * relies on. Positions are kept relative to the content, without the margin, which draw adds. A
 * line added or a metric changed after arrangeLines needs another call to it.
 */
#include "app/controls/standardspritedrawable.h"

#include <algorithm>
#include <cmath>

#include "qel/theme.h"

namespace QEL {

QEL_DEFINE_ABSTRACT_CLASS(StandardSpriteDrawable, Object, nullptr);

namespace {

// A colour entry: the style's brush object of the name, else its colour,
// else the fallback.
Brush readBrush(const IVisualStyle* style, const char* name, uint32_t fallback) {
  if (style != nullptr) {
    if (IUnknown* object = style->getBrush(name)) {
      return Brush::ofObject(object);
    }
    style->getColor(fallback, name);
  }
  return Brush::solid(fallback);
}

double readMetric(const IVisualStyle* style, const char* name, double current) {
  if (style != nullptr) {
    style->getMetric(current, name);
  }
  return current;
}

int32_t truncated(double value) {
  // A style cannot ask for sizes that do not fit.
  if (!std::isfinite(value)) {
    return 0;
  }
  // Clamped before the cast, because converting a double outside the range of int32_t is
  // undefined. 2.9 becomes 2, and 1e9 becomes 1000000.
  return static_cast<int32_t>(std::clamp(value, -1.0e6, 1.0e6));
}

}  // namespace

tresult StandardSpriteDrawable::queryInterface(const UID& interfaceId, void** obj) {
  if (obj != nullptr && interfaceId == ISpriteDrawable::iid) {
    retain();
    *obj = static_cast<ISpriteDrawable*>(this);
    return kResultOk;
  }
  return Object::queryInterface(interfaceId, obj);
}

void StandardSpriteDrawable::applyStyle(const IVisualStyle* style, Font& textFont, Brush& textBrush) {
  FontRecord font;
  textFont = style != nullptr && style->getFont(font, "textfont") ? Font(font) : defaultFont();
  textBrush = readBrush(style, "textcolor", 0xFF000000u);
  fill = readBrush(style, "backcolor", 0xFFFFFFFFu);
  IImage* background = style != nullptr ? style->getImage("background") : nullptr;
  backgroundImage = background;
  margin = truncated(readMetric(style, "margin", margin));
  spacing = truncated(readMetric(style, "spacing", spacing));
  radius = truncated(readMetric(style, "radius", radius));
  minWidth = truncated(readMetric(style, "minwidth", minWidth));
  const double border = readMetric(style, "border", borderWidth);
  // Not truncated like the other metrics, so a border of 0.5 stays 0.5.
  borderWidth = std::isfinite(border) ? static_cast<float>(border) : 0.0f;
  borderColor = 0xFF000000u;
  if (style != nullptr) {
    style->getColor(borderColor, "bordercolor");
  }
}

void StandardSpriteDrawable::addLine(SpriteItem* item) {
  if (item != nullptr) {
    lines.emplace_back(item);
  }
}

bool StandardSpriteDrawable::arrangeLines() {
  if (lines.empty()) {
    return false;
  }
  // Has to come before the layout, since it takes icons off the lines and may add an item in
  // front.
  moveIconToFront();
  layout();
  return true;
}

void StandardSpriteDrawable::moveIconToFront() {
  int examined = 0;
  int plainLines = 0;
  int others = 0;
  IImage* icon = nullptr;
  for (const SharedPtr<SpriteItem>& item : lines) {
    if (examined++ == 3) {
      break;
    }
    // Bold text without an icon counts as a plain line, anything else as another. A bold title
    // over one line with an icon gives 1 and 1, so the icon moves; two lines with icons give 2
    // others and stay as they are.
    if (item->font.isBold() && !item->icon) {
      ++plainLines;
    } else {
      ++others;
      icon = item->icon.get();
    }
  }
  if (icon == nullptr || plainLines >= 2 || others >= 2) {
    return;
  }
  // The items let go of their icons below; the front item keeps one.
  SharedPtr<IImage> kept(icon);
  // Runs over the whole list, so lines past the three examined lose their icons too.
  for (const SharedPtr<SpriteItem>& item : lines) {
    item->icon = SharedPtr<IImage>();
  }
  auto* front = new SpriteItem(String(), defaultFont(), Brush::solid(0xFF000000u), kept.get(), SpriteItem::kLargeIcon);
  front->measure();
  front->flags |= SpriteItem::kNextToTheRight;
  lines.push_front(SharedPtr<SpriteItem>::adopt(front));
}

void StandardSpriteDrawable::layout() {
  width = 0;
  height = 0;
  Point next;
  bool placed = false;
  for (const SharedPtr<SpriteItem>& item : lines) {
    // An empty rectangle at the next position: measure keeps left and top and only moves right and
    // bottom.
    item->bounds = Rect{next.x, next.y, next.x, next.y};
    item->measure();
    width = std::max(width, item->bounds.right);
    height = std::max(height, item->bounds.bottom);
    placed = true;
    if ((item->flags & SpriteItem::kNextToTheRight) != 0) {
      // The new left edge holds for the lines after it too. With a first item 34 wide and a
      // spacing of 2, the next line starts at 36 and later ones go below it.
      next = Point{item->bounds.right + spacing, item->bounds.top};
    } else {
      next = Point{item->bounds.left, item->bounds.bottom + spacing};
    }
  }
  if (placed) {
    width += 2 * margin;
    height += 2 * margin;
    // The minimum applies to the whole box, margins included, so it comes after them.
    width = std::max(width, minWidth);
  }
}

void StandardSpriteDrawable::draw(IGraphics& graphics) {
  Rect area;
  graphics.getRect(area);
  // A background image replaces the box altogether: neither fill nor border is drawn with it.
  if (backgroundImage) {
    graphics.drawImage(*backgroundImage, area, 1.0f);
  } else if (radius > 0) {
    graphics.fillRoundRect(area, radius, fill.record());
    if (borderWidth > 0) {
      graphics.drawRoundRect(area, radius, borderColor, borderWidth);
    }
  } else {
    graphics.fillRect(area, fill.record());
    if (borderWidth > 0) {
      graphics.drawRect(area, borderColor, borderWidth);
    }
  }
  for (const SharedPtr<SpriteItem>& item : lines) {
    Point at{area.left + margin + item->bounds.left, area.top + margin + item->bounds.top};
    if (item->icon) {
      const int size = item->iconSize();
      graphics.drawImage(*item->icon, Rect{at.x, at.y, at.x + size, at.y + size}, 1.0f);
      at.x += size + SpriteItem::kIconGap;
    }
    MutableCString faceText;
    const FontRecord font = item->font.toRecord(faceText);
    graphics.drawText(MutableCString::fromString(item->text, kEncodingUtf8).str(), at, font, item->brush.record());
  }
}

}  // namespace QEL
