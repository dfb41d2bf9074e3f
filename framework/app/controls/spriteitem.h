// SpriteItem: one line (or one icon) of a drag image.
#pragma once

#include <cstdint>

#include "app/controls/brush.h"
#include "app/controls/font.h"
#include "foundation/object/refcounted.h"
#include "qel/guievents.h"

namespace QEL {

class IImage;

class SpriteItem : public RefCounted {
 public:
  static constexpr uint32_t kNextToTheRight = 1u << 0;  // the next item goes right of this one, not below
  static constexpr uint32_t kLargeIcon = 1u << 1;       // 32 pixels instead of 16

  static constexpr int kIconSize = 16;
  static constexpr int kLargeIconSize = 32;
  // Room between an icon and its text.
  static constexpr int kIconGap = 2;

  SpriteItem(const String& lineText, const Font& lineFont, const Brush& lineBrush, IImage* lineIcon = nullptr,
             uint32_t lineFlags = 0);

  int iconSize() const { return (flags & kLargeIcon) != 0 ? kLargeIconSize : kIconSize; }
  // Sets the size of bounds (keeping left and top) to what the text takes
  // in its font, with room for the icon beside it.
  void measure();

  Rect bounds;
  String text;
  Font font;
  Brush brush;
  SharedPtr<IImage> icon;
  uint32_t flags = 0;

 protected:
  ~SpriteItem() override = default;
};

}  // namespace QEL
