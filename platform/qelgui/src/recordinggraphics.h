// RecordingGraphics: the graphics of the headless library; keeps every call.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "qel/graphics.h"
#include "qel/refcountedobject.h"

namespace QEL {

class RecordingGraphics final : public RefCountedObject<IRecordingGraphics> {
 public:
  // The caller owns the one reference the new object starts with.
  static RecordingGraphics* create(const Rect& rect) { return new RecordingGraphics(rect); }

  // The rectangle is only reported back; calls that draw outside it are recorded unclipped.
  void getRect(Rect& rect) const override { rect = rect_; }
  void drawImage(IImage& image, const Rect& target, float opacity) override;
  void fillRect(const Rect& rect, const BrushRecord& brush) override;
  void drawRect(const Rect& rect, uint32_t colour, float width) override;
  void fillRoundRect(const Rect& rect, int radius, const BrushRecord& brush) override;
  void drawRoundRect(const Rect& rect, int radius, uint32_t colour, float width) override;
  void drawText(const char* text, const Point& position, const FontRecord& font, const BrushRecord& brush) override;

  int countRecords() const override { return static_cast<int>(records_.size()); }
  // Returns false and leaves record untouched for an index out of range. The text and face of a
  // copied record still point into this object, so they are good only while it lives.
  bool getRecord(DrawRecord& record, int index) const override;

 private:
  explicit RecordingGraphics(const Rect& rect) : rect_(rect) {}
  ~RecordingGraphics() override = default;

  // Lets a query for the plain IGraphics reach this same object.
  void* otherInterface(const UID& requested) override {
    return requested == IGraphics::iid ? static_cast<IGraphics*>(this) : nullptr;
  }
  DrawRecord& add(int32_t kind, const Rect& rect);

  Rect rect_;
  // In call order, so a higher index was drawn later. Nothing removes records during the object's
  // life.
  std::vector<DrawRecord> records_;
  // Texts and faces the records point into; a deque keeps them in place.
  std::deque<std::string> texts_;
};

}  // namespace QEL
