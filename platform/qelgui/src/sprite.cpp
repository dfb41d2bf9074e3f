/*
 * Holds a sprite's view, content and drawable by reference and, on each show, has the drawable
 * draw into a fresh recording that replaces the last one.
 */
#include "sprite.h"

#include "qel/plugins.h"
#include "recordinggraphics.h"

namespace QEL {

namespace {

template <class T>
void replace(T*& held, T* with) {
  // Retains before releasing, so that replacing an object with itself cannot destroy it.
  if (with != nullptr) {
    with->retain();
  }
  T* previous = held;
  held = with;
  if (previous != nullptr) {
    previous->release();
  }
}

}  // namespace

Sprite::~Sprite() {
  replace<IUnknown>(view_, nullptr);
  replace<IUnknown>(content_, nullptr);
  replace<ISpriteDrawable>(drawable_, nullptr);
  replace<IRecordingGraphics>(drawing_, nullptr);
}

tresult Sprite::construct(IUnknown* view, const Rect& rect, IUnknown* content, int /*flags*/) {
  if (view == nullptr || rect.width() < 0 || rect.height() < 0) {
    return kInvalidArgument;
  }
  replace(view_, view);
  replace(content_, content);
  rect_ = rect;
  return kResultOk;
}

void Sprite::setDrawable(ISpriteDrawable* drawable) { replace(drawable_, drawable); }

void Sprite::show() {
  visible_ = true;
  ++shows_;
  if (drawable_ == nullptr) {
    return;
  }
  // The drawable works in coordinates of its own, from 0, 0, wherever the sprite lies.
  RecordingGraphics* drawing = RecordingGraphics::create(Rect{0, 0, rect_.width(), rect_.height()});
  drawable_->draw(*drawing);
  replace<IRecordingGraphics>(drawing_, drawing);
  // Drops the reference from create; drawing_ took its own in replace.
  drawing->release();
}

}  // namespace QEL
