/*
 * Holds one line of a drag image and works out its size from the text's bounds and the optional
 * icon.
 */
#include "app/controls/spriteitem.h"

#include <algorithm>

#include "qel/graphics.h"

namespace QEL {

SpriteItem::SpriteItem(const String& lineText, const Font& lineFont, const Brush& lineBrush, IImage* lineIcon,
                       uint32_t lineFlags)
    : text(lineText), font(lineFont), brush(lineBrush), icon(lineIcon), flags(lineFlags) {}

void SpriteItem::measure() {
  MutableCString faceText;
  const FontRecord record = font.toRecord(faceText);
  Rect textBounds;
  if (!QELGetGraphicsHelper()->getTextBounds(textBounds, MutableCString::fromString(text, kEncodingUtf8).str(),
                                             record)) {
    // Text that cannot be measured takes no room; an icon still does.
    textBounds = Rect{};
  }
  int32_t width = textBounds.width();
  int32_t height = textBounds.height();
  if (icon) {
    // A 36 x 13 text with a small icon becomes 36 + 16 + 2 = 54 wide and 16 high.
    width += iconSize() + kIconGap;
    height = std::max(height, static_cast<int32_t>(iconSize()));
  }
  bounds.right = bounds.left + width;
  bounds.bottom = bounds.top + height;
}

}  // namespace QEL
