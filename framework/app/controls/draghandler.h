// DragHandler: the framework's base for what a view answers while something
// is dragged over it. It collects the dragged items, shows a drag image that
// follows the pointer, offers context help and passes every drag event on to
// an optional target handler. Subclasses choose the items (makeItem) and
// the lines of the image (buildImage).
#pragma once

#include "app/controls/brush.h"
#include "app/controls/font.h"
#include "foundation/containers/interfacelist.h"
#include "foundation/object/object.h"
#include "qel/desktop.h"
#include "qel/drag.h"
#include "qel/sprite.h"

namespace QEL {

class StandardSpriteDrawable;

class DragHandler : public Object, public IDragHandler {
  QEL_DECLARE_CLASS(DragHandler)
 public:
  // Where the image sits relative to the pointer: below it, or above the
  // finger of a touch drag so that the finger does not hide it.
  static constexpr Point kSpriteOffset{0, 30};
  static constexpr Point kTouchSpriteOffset{0, -60};

  DragHandler();
  // Copies the target, the offsets and the image's style and view; the copy
  // has no image and no items yet.
  DragHandler(const DragHandler& other);

  tresult queryInterface(const UID& interfaceId, void** obj) override;
  uint32_t retain() override { return Object::retain(); }
  uint32_t release() override { return Object::release(); }

  Object* clone() const override { return new DragHandler(*this); }

  // Every item of data (an IContainer) that makeItem turns into one.
  virtual void collectItems(IUnknown* data, IUnknown* context);
  // At the start of a drag: collects the items, builds and makes the drag
  // image; true when there is anything to drag. session may be null.
  virtual bool prepare(IUnknown* data, IDragSession* session);
  virtual bool describeHelp(IHelpInfoBuilder&) { return false; }
  // The item to drag for an element of the data, with one reference for
  // the caller, or null to leave the element out. The base drags the
  // element itself.
  virtual IUnknown* makeItem(IUnknown* element, IUnknown* context);
  // Adds the lines of the drag image (addSpriteLine); the base adds none.
  virtual void buildImage() {}

  // IDragHandler
  bool dragEnter(const DragEvent& event) override;
  bool dragOver(const DragEvent& event) override;
  bool dragLeave(const DragEvent& event) override;
  bool drop(const DragEvent& event) override;
  bool afterDrop(const DragEvent& event) override;
  bool hasSprite() const override { return sprite != nullptr; }
  bool refusesDrop() const override { return false; }
  bool showsDropMarker() const override { return true; }
  void moveSprite(const DragEvent& event) override;

  // The handler that receives every drag event too (retained; null: none),
  // and how far over-events are moved for it.
  void setTarget(IDragHandler* handler, const Point& offset = Point{});
  // The view whose theme gives the drag image its style (retained); without
  // one no image is made.
  void setSpriteView(IUnknown* view);

  IInterfaceList& getItems() const { return *items; }
  ISprite* getSprite() const { return sprite; }
  const Point& getSpriteOffset() const { return spriteOffset; }
  const Font& getTextFont() const { return textFont; }

 protected:
  ~DragHandler() override;

  // A line of the drag image in the style's text font and colour.
  void addSpriteLine(const String& text, IImage* icon = nullptr, uint32_t flags = 0);
  // The drawable the image is built in, made (and given the view's style)
  // on first use.
  StandardSpriteDrawable& spriteDrawable();

 private:
  void readSpriteStyle(StandardSpriteDrawable& image);
  void makeSprite();
  // A leave and a drop both end the drag: the help goes, the target is told
  // through tellTarget and the image is hidden.
  void endDrag(bool (IDragHandler::*tellTarget)(const DragEvent&), const DragEvent& event);

  ISprite* sprite = nullptr;
  Point spriteOffset;
  IDragHandler* target = nullptr;
  Point targetOffset;
  // The drag image's style.
  Font textFont;
  Brush textBrush;
  StandardSpriteDrawable* drawable = nullptr;
  IUnknown* spriteView = nullptr;

  InterfaceList* items;
};

}  // namespace QEL
