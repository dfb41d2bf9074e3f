// Sprites of the GUI library (qelgui): a small image over a view that
// follows the pointer (the drag image), drawn by an object of the
// application. Main thread only.
#pragma once

#include "qel/base.h"
#include "qel/graphics.h"
#include "qel/guievents.h"

namespace QEL {

constexpr UID kSpriteClass = makeUID(0x7DA79F66, 0x4676, 0x460E, 0xB166, 0x2CDEF874BDF4);

// Draws a sprite's content.
class ISpriteDrawable : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0xE999120B, 0xCA98, 0x4F48, 0xAB2F, 0x76A9CC6404BA);

  virtual void draw(IGraphics& graphics) = 0;  // 3: into graphics' area
  virtual float getOpacity() const = 0;        // 4: 0 (transparent) to 1
  virtual void reserved() = 0;                 // 5

 protected:
  ~ISpriteDrawable() = default;
};

class ISprite : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0x07ABEFC8, 0x48AD, 0x401D, 0x889C, 0xC2EF1A118BE7);

  // 3: places the sprite over the view (retained) with the size of rect;
  // content (may be null) is retained with it. flags: none defined; pass 0.
  virtual tresult construct(IUnknown* view, const Rect& rect, IUnknown* content, int flags) = 0;
  virtual void show() = 0;                              // 7: draws the drawable and shows it
  virtual void hide() = 0;                              // 8
  virtual void moveTo(const Point& position) = 0;       // 10: its top-left corner, in the view
  virtual void setDrawable(ISpriteDrawable* drawable) = 0;  // 13: retained; null: none

 protected:
  ~ISprite() = default;
};

// What the headless library keeps of a sprite for tests to read.
class IHeadlessSprite : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0xB04D2E71, 0x39C8, 0x4A15, 0x8E6F, 0x72A1D05C9B34);

  virtual bool isVisible() const = 0;              // 3
  virtual Point getPosition() const = 0;           // 4
  virtual Rect getRect() const = 0;                // 5: as construct received it
  virtual IUnknown* getView() const = 0;           // 6: not retained
  virtual int countShows() const = 0;              // 7
  // 8: what the drawable drew when last shown; null before. Not retained.
  virtual IRecordingGraphics* getLastDrawing() const = 0;
  virtual ISpriteDrawable* getDrawable() const = 0;  // 9: not retained

 protected:
  ~IHeadlessSprite() = default;
};

}  // namespace QEL
