// Sprite: a drag image over a view. Without a display, showing it draws its
// drawable into a recording that tests can read.
#pragma once

#include "qel/refcountedobject.h"
#include "qel/sprite.h"

namespace QEL {

// Keeps the state of a drag image and lets a second interface read it back. Moving and hiding only
// store a value, which the getters return unchanged. Both interfaces belong to one object, so they
// share its state and lifetime.
class Sprite final : public RefCountedObject<ISprite>, public IHeadlessSprite {
 public:
  // The constructor and destructor are private, so a sprite lives on the heap and ends through
  // release.
  static Sprite* create() { return new Sprite(); }

  tresult queryInterface(const UID& requested, void** obj) override {
    return RefCountedObject<ISprite>::queryInterface(requested, obj);
  }
  uint32_t retain() override { return RefCountedObject<ISprite>::retain(); }
  uint32_t release() override { return RefCountedObject<ISprite>::release(); }

  // ISprite
  tresult construct(IUnknown* view, const Rect& rect, IUnknown* content, int flags) override;
  void show() override;
  // Hiding leaves the position, the count of shows and the last drawing in place, so they can
  // still be read afterwards.
  void hide() override { visible_ = false; }
  void moveTo(const Point& position) override { position_ = position; }
  void setDrawable(ISpriteDrawable* drawable) override;

  // IHeadlessSprite
  bool isVisible() const override { return visible_; }
  Point getPosition() const override { return position_; }
  Rect getRect() const override { return rect_; }
  // The pointers go out without an added reference.
  IUnknown* getView() const override { return view_; }
  int countShows() const override { return shows_; }
  IRecordingGraphics* getLastDrawing() const override { return drawing_; }
  ISpriteDrawable* getDrawable() const override { return drawable_; }

 private:
  Sprite() = default;
  ~Sprite() override;

  // The cast matters: the second base lies at its own address inside the object, and a bare this
  // turned into void* would miss it.
  void* otherInterface(const UID& requested) override {
    return requested == IHeadlessSprite::iid ? static_cast<IHeadlessSprite*>(this) : nullptr;
  }

  IUnknown* view_ = nullptr;
  IUnknown* content_ = nullptr;
  ISpriteDrawable* drawable_ = nullptr;
  IRecordingGraphics* drawing_ = nullptr;
  Rect rect_;
  Point position_;
  bool visible_ = false;
  int shows_ = 0;
};

}  // namespace QEL
