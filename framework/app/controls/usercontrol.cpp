/*
 * Creates the GUI view for a control, ties the lifetimes of the two together and routes the view's
 * events into overridable operations. The constructor makes the view, hands the control to it and
 * then applies theme, size, options and title. Events enter at dispatchEvent, which picks an
 * operation by class and subtype; base operations that need the view's own handling go back out
 * through forwardToView. The view pointer is shared state that viewReleased clears, after which
 * forwarding answers 0.
 */
#include "app/controls/usercontrol.h"

#include "app/components/rootcomponent.h"
#include "app/controls/mousehandler.h"
#include "foundation/base/ownedpointers.h"
#include "qel/plugins.h"
#include "qel/theme.h"

namespace QEL {

QEL_DEFINE_CLASS(UserControl, Object, nullptr);

// If no view can be made, view stays null and setup is skipped, so callers have to test getView().
// Events the view sends while this constructor runs reach the operations of this class, not a
// subclass's overrides, because the subclass part does not exist yet.
UserControl::UserControl(const Rect& size, int32_t option1, int32_t option2, const String& title) {
  void* made = nullptr;
  if (QELGetPlugInManager()->createInstance(kUserControlViewClass, IUserControlView::iid, &made) != kResultOk ||
      made == nullptr) {
    return;
  }
  view = static_cast<IUserControlView*>(made);
  IUserControlHost* host = nullptr;
  // The host must take its reference in setUserControl before release() gives up the creator's, or
  // the count would reach zero here. A view without the host interface is still set up, but the
  // control then keeps its first reference.
  if (queryInterfaceOf(view, &host) == kResultOk && host != nullptr) {
    host->setUserControl(this);
    host->release();
    // The view's reference is the one that keeps the control.
    release();
  }
  setupView(*view, size, option1, option2, title);
}

// The handler goes through setMouseHandler so that the copy holds its own reference. That works
// because mouseHandler already starts as null, leaving nothing to release.
UserControl::UserControl(const UserControl& other) : Object(other), IUserControl() {
  setMouseHandler(other.mouseHandler);
}

UserControl::~UserControl() { setMouseHandler(nullptr); }

tresult UserControl::queryInterface(const UID& interfaceId, void** obj) {
  if (obj != nullptr && interfaceId == IUserControl::iid) {
    retain();
    *obj = static_cast<IUserControl*>(this);
    return kResultOk;
  }
  if (obj != nullptr && interfaceId == IUserControlViewLink::iid) {
    retain();
    *obj = static_cast<IUserControlViewLink*>(this);
    return kResultOk;
  }
  return Object::queryInterface(interfaceId, obj);
}

void UserControl::setMouseHandler(MouseHandler* handler) {
  // Retaining the new handler before releasing the old one keeps it alive when both are the same
  // object.
  if (handler != nullptr) {
    handler->retain();
  }
  MouseHandler* previous = mouseHandler;
  mouseHandler = handler;
  if (previous != nullptr) {
    previous->release();
  }
}

IMouseHandler* UserControl::getMouseHandler() {
  return mouseHandler != nullptr ? static_cast<IMouseHandler*>(mouseHandler) : nullptr;
}

// Deletes at once without consulting the reference count, so no pointer to the control may be used
// afterwards.
void UserControl::destroy() { delete this; }

void UserControl::viewReleased(IUserControlView* released) {
  // The comparison keeps the current pointer when some other view reports its release.
  if (released == view) {
    view = nullptr;
  }
}

void UserControl::setupView(IUserControlView& view, const Rect& size, int32_t option1, int32_t option2,
                            const String& title) {
  if (ITheme* theme = RootComponent::instance().getTheme()) {
    VariantRecord value;
    value.type = VariantRecord::kObject;
    value.object = theme;
    view.setAttribute(IUserControlView::kTheme, value);
  }

  const int32_t width = size.width();
  const int32_t height = size.height();
  if (width > 0 && height > 0) {
    view.setSize(size, 1);
  } else if (width > 0 || height > 0) {
    // Only one dimension is given, so the other comes from the view's present rectangle. With
    // width 300, height 0 and a current left edge of 10, right becomes 310 while top and bottom
    // stay.
    Rect current;
    view.getSize(current);
    if (width > 0) {
      current.right = current.left + width;
    } else {
      current.bottom = current.top + height;
    }
    view.setSize(current, 1);
  }

  if (option1 != 0 || option2 != 0) {
    VariantRecord value;
    value.type = VariantRecord::kInt;
    // Packs option2 into the upper and option1 into the lower 32 bits: 1 and 2 give
    // 0x0000000200000001. Going through uint32_t stops a negative option1 from spreading its sign
    // bits over option2.
    value.intValue = static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(option2)) << 32) |
                                          static_cast<uint32_t>(option1));
    view.setAttribute(IUserControlView::kOptions, value);
  }

  if (!title.isEmpty()) {
    VariantRecord value;
    value.type = VariantRecord::kString;
    value.string = title.object();
    view.setAttribute(IUserControlView::kTitle, value);
  }
}

ITheme* UserControl::getViewTheme(IUnknown* view) {
  IUserControlView* controlView = nullptr;
  if (queryInterfaceOf(view, &controlView) != kResultOk || controlView == nullptr) {
    return nullptr;
  }
  VariantRecord value;
  const bool found = controlView->getAttribute(value, IUserControlView::kTheme);
  controlView->release();
  if (!found || value.valueType() != VariantRecord::kObject || value.object == nullptr) {
    return nullptr;
  }
  ITheme* theme = nullptr;
  // The query has to come before the release of value.object, which may only be touched while the
  // attribute's reference is held.
  queryInterfaceOf(value.object, &theme);
  value.object->release();
  if (theme != nullptr) {
    // The theme manager keeps the theme; the caller gets no reference.
    theme->release();
  }
  return theme;
}

int UserControl::forwardToView(GUIEvent& event) {
  if (view == nullptr) {
    return 0;
  }
  IViewEventHandler* handler = view->getEventHandler();
  return handler != nullptr ? handler->handleEvent(event) : 0;
}

void UserControl::onSizeChanged(int64_t* size) {
  // The operation receives just the size, so a fresh event is built around it for the view's
  // handler. It lives on the stack and is valid only during the call.
  ViewEvent resized;
  resized.header.subtype = ViewEventType::kSizeChanged;
  resized.value = *size;
  forwardToView(resized.header);
}

// The bool results of the input operations become 1 or 0, while unknown classes and subtypes give
// 0. View, timer and command operations return nothing, so their answer is fixed here: 1, except 0
// for kAttached.
int UserControl::dispatchEvent(GUIEvent& event) {
  const int32_t subtype = event.subtype;
  switch (event.eventClass) {
    case EventClass::kFocus:
      if (subtype == 0) return onFocus(event);
      if (subtype == 1) return onFocusLost(event);
      return 0;
    case EventClass::kMouse:
      switch (subtype) {
        case 0: return onMouseDown(event);
        case 1: return onMouseUp(event);
        case 2: return onMouseMove(event);
        case 3: return onMouseEnter(event);
        case 4: return onMouseLeave(event);
        default: return 0;
      }
    case EventClass::kWheel:
      return onMouseWheel(event);
    case EventClass::kKey:
      return onKey(event);
    case EventClass::kContextMenu:
      return onContextMenu(event);
    case EventClass::kDrag:
      switch (subtype) {
        case 0: return onDragEnter(event);
        case 1: return onDragOver(event);
        case 2: return onDragLeave(event);
        case 3: return onDrop(event);
        default: return 0;
      }
    case EventClass::kGesture:
      return onGesture(event);
    case EventClass::kTouch:
      return onTouch(event);
    case EventClass::kView: {
      // The cast to the larger record is valid only for kView events, hence its place inside this
      // case.
      ViewEvent& record = eventRecord<ViewEvent>(event);
      switch (subtype) {
        case ViewEventType::kDraw: onDraw(event); return 1;
        case ViewEventType::kAttached: onAttached(event); return 0;
        case ViewEventType::kActivated: onActivate(true); return 1;
        case ViewEventType::kDeactivated: onActivate(false); return 1;
        case ViewEventType::kShown: onShown(record.value); return 1;
        case ViewEventType::kHidden: onHidden(record.value); return 1;
        case ViewEventType::kSizeChanged: onSizeChanged(&record.value); return 1;
        case ViewEventType::kPositionChanged: onPositionChanged(&record.value); return 1;
        case ViewEventType::kChildSizeChanged: onChildSizeChanged(record.value2, &record.value); return 1;
        case ViewEventType::kStyleChanged: onStyleChanged(event); return 1;
        default: return 0;
      }
    }
    case EventClass::kTimer:
      onTimerEvent(event);
      return 1;
    case EventClass::kCommand:
      onCommandEvent(event);
      return 1;
    default:
      return 0;
  }
}

}  // namespace QEL
