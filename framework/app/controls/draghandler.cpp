/*
 * Carries the items of a drag, shows an image beside the pointer and passes the drag events on to
 * an optional target. prepare comes first: it turns the dragged data into items, lets buildImage
 * add lines to a drawable, and makes the sprite from them. Enter and over events then move the
 * sprite, and leave or drop hides it. The target's answers are ignored, and the handler itself
 * answers true to each event.
 */
#include "app/controls/draghandler.h"

#include "app/controls/contexthelp.h"
#include "app/controls/standardspritedrawable.h"
#include "app/controls/usercontrol.h"
#include "foundation/base/ownedpointers.h"
#include "foundation/containers/containeritems.h"
#include "foundation/containers/iterator.h"
#include "qel/plugins.h"
#include "qel/theme.h"

namespace QEL {

QEL_DEFINE_CLASS(DragHandler, Object, nullptr);

namespace {

// Set while a handler passes an event to its target: a target that calls
// back into drag handling must not show the help a second time.
bool forwardingDragEvent = false;

// What a forwarded event keeps alive until it returns: a target may end the
// drag (and with it the last reference to this handler) or replace itself
// while it handles the event.
struct ForwardingHold {
  SharedPtr<DragHandler> handler;
  SharedPtr<IDragHandler> target;
};

}  // namespace

DragHandler::DragHandler() : textFont(defaultFont()), textBrush(Brush::solid(0xFF000000u)), items(new InterfaceList) {}

// The copy shares the target and the sprite view, with references of its own, but starts with an
// empty item list and without drawable or sprite, so it needs its own prepare.
DragHandler::DragHandler(const DragHandler& other)
    : Object(other),
      IDragHandler(),
      spriteOffset(other.spriteOffset),
      targetOffset(other.targetOffset),
      textFont(other.textFont),
      textBrush(other.textBrush),
      items(new InterfaceList) {
  assignRetained(target, other.target);
  assignRetained(spriteView, other.spriteView);
}

DragHandler::~DragHandler() {
  items->release();
  releaseAndClear(drawable);
  releaseAndClear(spriteView);
  releaseAndClear(target);
  if (sprite != nullptr) {
    sprite->hide();
    sprite->release();
  }
}

tresult DragHandler::queryInterface(const UID& interfaceId, void** obj) {
  if (obj != nullptr && interfaceId == IDragHandler::iid) {
    retain();
    *obj = static_cast<IDragHandler*>(this);
    return kResultOk;
  }
  return Object::queryInterface(interfaceId, obj);
}

void DragHandler::setTarget(IDragHandler* handler, const Point& offset) {
  assignRetained(target, handler);
  targetOffset = offset;
}

void DragHandler::setSpriteView(IUnknown* view) { assignRetained(spriteView, view); }

// The caller receives a reference to the item returned, so this version retains the element it
// passes through. Null means that the element is left out.
IUnknown* DragHandler::makeItem(IUnknown* element, IUnknown* /*context*/) {
  if (element != nullptr) {
    element->retain();
  }
  return element;
}

void DragHandler::collectItems(IUnknown* data, IUnknown* context) {
  forEachContainerItem(data, [&](IScriptObject* element) {
    IUnknown* item = makeItem(element, context);
    // An item that is added leaves its reference with the list, and one that the list refuses must
    // be released here or it would leak.
    if (item != nullptr && !items->add(item, false)) {
      item->release();
    }
  });
}

// buildImage has to run before makeSprite, which uses up the drawable with its lines. The result
// depends on the items alone: a drag without an image is still valid.
bool DragHandler::prepare(IUnknown* data, IDragSession* session) {
  IUnknown* context = session != nullptr ? session->getSource() : nullptr;
  collectItems(data, context);
  buildImage();
  makeSprite();
  return !items->isEmpty();
}

StandardSpriteDrawable& DragHandler::spriteDrawable() {
  if (drawable == nullptr) {
    drawable = new StandardSpriteDrawable;
    readSpriteStyle(*drawable);
  }
  return *drawable;
}

void DragHandler::readSpriteStyle(StandardSpriteDrawable& image) {
  ITheme* theme = UserControl::getViewTheme(spriteView);
  const IVisualStyle* style = theme != nullptr ? theme->getStyle(StandardSpriteDrawable::kStyleName) : nullptr;
  image.applyStyle(style, textFont, textBrush);
}

void DragHandler::addSpriteLine(const String& text, IImage* icon, uint32_t flags) {
  StandardSpriteDrawable& lines = spriteDrawable();
  auto* item = new SpriteItem(text, textFont, textBrush, icon, flags);
  lines.addLine(item);
  item->release();
}

void DragHandler::makeSprite() {
  // An image already made stays: a second prepare must not lose (or leak) it.
  if (spriteView != nullptr && sprite == nullptr) {
    StandardSpriteDrawable& image = spriteDrawable();
    readSpriteStyle(image);
    // Without any lines to arrange there is no sprite, and the events go on without an image.
    if (image.arrangeLines()) {
      void* made = nullptr;
      if (QELGetPlugInManager()->createInstance(kSpriteClass, ISprite::iid, &made) == kResultOk && made != nullptr) {
        sprite = static_cast<ISprite*>(made);
        sprite->setDrawable(&image);
        sprite->construct(spriteView, Rect{0, 0, image.width, image.height}, static_cast<ISpriteDrawable*>(&image), 0);
      }
    }
    // The drawable is dropped whether or not a sprite was made, so lines added later start a new
    // one.
    releaseAndClear(drawable);
  }
  spriteOffset = kSpriteOffset;
}

bool DragHandler::dragEnter(const DragEvent& event) {
  const ForwardingHold hold{this, target};
  if (!forwardingDragEvent) {
    showContextHelp([this](IHelpInfoBuilder& info) { return describeHelp(info); });
  }
  if (target != nullptr) {
    // The earlier value is put back instead of false because calls can nest: if a target's
    // dragEnter enters another handler, the inner call must leave the flag set for the rest of the
    // outer one.
    const bool wasForwarding = forwardingDragEvent;
    forwardingDragEvent = true;
    target->dragEnter(event);
    forwardingDragEvent = wasForwarding;
  }
  // The touch offset is set before the first move and stays for the later over events, until
  // makeSprite sets the standard one again.
  if (event.session != nullptr && event.session->getInputKind() == IDragSession::kInputTouch) {
    spriteOffset = kTouchSpriteOffset;
  }
  moveSprite(event);
  return true;
}

bool DragHandler::dragOver(const DragEvent& event) {
  const ForwardingHold hold{this, target};
  if (target != nullptr) {
    // Only the target sees the shifted position, so the copy leaves the event intact for the
    // sprite. With a target offset of (10, 5), a pointer at (100, 40) reaches the target as (110,
    // 45).
    DragEvent moved = event;
    moved.position.x += targetOffset.x;
    moved.position.y += targetOffset.y;
    target->dragOver(moved);
  }
  moveSprite(event);
  return true;
}

bool DragHandler::dragLeave(const DragEvent& event) {
  endDrag(&IDragHandler::dragLeave, event);
  return true;
}

bool DragHandler::drop(const DragEvent& event) {
  endDrag(&IDragHandler::drop, event);
  return true;
}

// tellTarget is the one difference between leaving and dropping: it picks which of the two calls
// the target gets.
void DragHandler::endDrag(bool (IDragHandler::*tellTarget)(const DragEvent&), const DragEvent& event) {
  // The drag ends here whether or not anything receives it: the help and
  // the image must not outlive the pointer that left.
  const ForwardingHold hold{this, target};
  if (IHelpManager* help = QELGetHelpManager()) {
    help->showHelpInfo(nullptr);
  }
  if (target != nullptr) {
    (target->*tellTarget)(event);
  }
  // The sprite is hidden but kept, so a later dragEnter can show it again through moveSprite.
  if (sprite != nullptr) {
    sprite->hide();
  }
}

bool DragHandler::afterDrop(const DragEvent& event) {
  if (target != nullptr) {
    const ForwardingHold hold{this, target};
    target->afterDrop(event);
  }
  return true;
}

void DragHandler::moveSprite(const DragEvent& event) {
  if (sprite == nullptr) {
    return;
  }
  // It is moved before it is shown, so that it doesn't appear at its old place first.
  sprite->moveTo(Point{event.position.x + spriteOffset.x, event.position.y + spriteOffset.y});
  sprite->show();
}

}  // namespace QEL
