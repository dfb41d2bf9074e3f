/*
 * Carries a font's face, size and style to and from the GUI library's plain record, scale staying
 * behind, and keeps one default font for the whole process.
 */
#include "app/controls/font.h"

#include "qel/graphics.h"

namespace QEL {

Font::Font(const FontRecord& record)
    : face(record.face, kEncodingUtf8), size(record.size), style(record.style) {}

FontRecord Font::toRecord(MutableCString& faceText) const {
  faceText = MutableCString::fromString(face, kEncodingUtf8);
  return FontRecord{faceText.str(), size, style};
}

const Font& defaultFont() {
  static const Font font([] {
    FontRecord record;
    QELGetGraphicsHelper()->getDefaultFont(record);
    return Font(record);
  }());
  return font;
}

}  // namespace QEL
