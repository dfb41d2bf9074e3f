// UserControl: a control of the application's own inside the GUI. Its view
// is made by the GUI library; every event that reaches the view comes back
// here and is sorted by class and subtype into one operation per kind of
// event, which subclasses override.
#pragma once

#include <cstdint>

#include "foundation/object/object.h"
#include "foundation/text/string.h"
#include "qel/usercontrol.h"

namespace QEL {

class ITheme;

class UserControl : public Object, public IUserControl, public IUserControlViewLink {
  QEL_DECLARE_CLASS(UserControl)
 public:
  class MouseHandler;

  // Makes the view and sets it up (setupView). The view holds the control's
  // one reference: the control lives as long as the view holds it. The
  // view's own reference goes to whoever places the view (getView); the
  // control keeps only a pointer to it, which the view clears when it lets
  // go of the control. Without a view the creator keeps the control's
  // reference.
  UserControl(const Rect& size, int32_t option1, int32_t option2, const String& title);
  UserControl() : UserControl(Rect{}, 0, 0, String()) {}
  // A control without a view that shares the mouse handler.
  UserControl(const UserControl& other);

  tresult queryInterface(const UID& interfaceId, void** obj) override;
  uint32_t retain() override { return Object::retain(); }
  uint32_t release() override { return Object::release(); }

  Object* clone() const override { return new UserControl(*this); }

  IUserControlView* getView() const { return view; }

  // Sets up a view: the loaded theme (attribute kTheme), the size (a width
  // or height of zero keeps the view's), the option pair (attribute kOptions
  // unless both are 0) and the title (attribute kTitle unless empty).
  static void setupView(IUserControlView& view, const Rect& size, int32_t option1, int32_t option2,
                        const String& title);
  // The theme that a view's kTheme attribute holds, or null; not retained.
  static ITheme* getViewTheme(IUnknown* view);

  // IUserControlViewLink: a control kept past its view forwards nothing more.
  void viewReleased(IUserControlView* released) override;

  // IUserControl
  int dispatchEvent(GUIEvent& event) override;
  IUnknown* getViewFactory() override { return nullptr; }
  IUnknown* getContextMenuProvider() override { return nullptr; }
  IUnknown* getAccessibilityProvider() override { return nullptr; }
  IUnknown* getController() override { return nullptr; }
  IMouseHandler* getMouseHandler() override;
  void destroy() override;

  // The base behaviour of every event: handled by the view's own handling
  // ("forwarded"), answered true or false, or ignored.
  void onAttached(GUIEvent&) override {}
  void onShown(int64_t) override {}
  void onHidden(int64_t) override {}
  void onActivate(bool) override {}
  void onSizeChanged(int64_t* size) override;
  void onPositionChanged(int64_t*) override {}
  void onChildSizeChanged(int64_t, int64_t*) override {}
  void onStyleChanged(GUIEvent&) override {}
  void onTimerEvent(GUIEvent&) override {}
  void onCommandEvent(GUIEvent&) override {}
  void onDraw(GUIEvent& event) override { forwardToView(event); }
  bool onMouseDown(GUIEvent& event) override { return forwardToView(event) != 0; }
  bool onMouseUp(GUIEvent&) override { return false; }
  bool onMouseMove(GUIEvent&) override { return false; }
  bool onMouseEnter(GUIEvent&) override { return true; }
  bool onMouseLeave(GUIEvent&) override { return true; }
  bool onMouseWheel(GUIEvent& event) override { return forwardToView(event) != 0; }
  bool onGesture(GUIEvent&) override { return false; }
  bool onTouch(GUIEvent&) override { return false; }
  bool onKey(GUIEvent& event) override { return forwardToView(event) != 0; }
  bool onContextMenu(GUIEvent&) override { return true; }
  bool onFocus(GUIEvent&) override { return false; }
  bool onFocusLost(GUIEvent&) override { return false; }
  bool onDragEnter(GUIEvent&) override { return false; }
  bool onDragOver(GUIEvent&) override { return true; }
  bool onDragLeave(GUIEvent&) override { return true; }
  bool onDrop(GUIEvent&) override { return false; }

 protected:
  ~UserControl() override;

  // The view's own handling of the event; 0 without a view.
  int forwardToView(GUIEvent& event);
  // Takes a reference to the handler (null: none).
  void setMouseHandler(MouseHandler* handler);

 private:
  IUserControlView* view = nullptr;
  MouseHandler* mouseHandler = nullptr;
};

}  // namespace QEL
