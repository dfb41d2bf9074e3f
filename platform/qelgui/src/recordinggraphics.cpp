/*
 * Turns each drawing call into a DrawRecord appended in call order, without drawing a pixel. The
 * calls share add, which sets kind and rectangle, and then fill in the fields their kind needs.
 * Strings are copied into texts_, so a record does not depend on the caller's buffers.
 */
#include "recordinggraphics.h"

namespace QEL {

// The reference is good only until the next add, because the vector may move its records when it
// grows.
DrawRecord& RecordingGraphics::add(int32_t kind, const Rect& rect) {
  DrawRecord& record = records_.emplace_back();
  record.kind = kind;
  record.rect = rect;
  return record;
}

void RecordingGraphics::drawImage(IImage& image, const Rect& target, float opacity) {
  DrawRecord& record = add(DrawRecord::kImage, target);
  record.image = &image;
  // An image record carries its opacity in the width field.
  record.width = opacity;
}

void RecordingGraphics::fillRect(const Rect& rect, const BrushRecord& brush) {
  add(DrawRecord::kFillRect, rect).brush = brush;
}

void RecordingGraphics::drawRect(const Rect& rect, uint32_t colour, float width) {
  DrawRecord& record = add(DrawRecord::kFrameRect, rect);
  record.colour = colour;
  record.width = width;
}

void RecordingGraphics::fillRoundRect(const Rect& rect, int radius, const BrushRecord& brush) {
  DrawRecord& record = add(DrawRecord::kFillRoundRect, rect);
  record.radius = radius;
  record.brush = brush;
}

void RecordingGraphics::drawRoundRect(const Rect& rect, int radius, uint32_t colour, float width) {
  DrawRecord& record = add(DrawRecord::kFrameRoundRect, rect);
  record.radius = radius;
  record.colour = colour;
  record.width = width;
}

void RecordingGraphics::drawText(const char* text, const Point& position, const FontRecord& font,
                                 const BrushRecord& brush) {
  // Only the position is known, so the rectangle is empty, with both corners on that point.
  DrawRecord& record = add(DrawRecord::kText, Rect{position.x, position.y, position.x, position.y});
  record.text = texts_.emplace_back(text != nullptr ? text : "").c_str();
  record.font = font;
  // Must follow the copy of font, which brings the caller's face pointer along; this one replaces
  // it with a kept copy. A null face becomes "".
  record.font.face = texts_.emplace_back(font.face != nullptr ? font.face : "").c_str();
  record.brush = brush;
}

bool RecordingGraphics::getRecord(DrawRecord& record, int index) const {
  if (index < 0 || index >= countRecords()) {
    return false;
  }
  record = records_[static_cast<size_t>(index)];
  return true;
}

}  // namespace QEL

QEL_EXPORT QEL::IRecordingGraphics* QELCreateRecordingGraphics(const QEL::Rect& rect) {
  return QEL::RecordingGraphics::create(rect);
}
