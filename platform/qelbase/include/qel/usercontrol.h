// User controls: views of the GUI library (qelgui) whose events are handed
// to an object of the application, which handles them in one operation per
// kind of event. Main thread only.
#pragma once

#include <cstdint>

#include "qel/base.h"
#include "qel/guievents.h"
#include "qel/variantrecord.h"

namespace QEL {

// The view made for a user control (class kUserControlViewClass).
constexpr UID kUserControlViewClass = makeUID(0x6C6A508A, 0x4629, 0x4DCE, 0xB4B4, 0x1398DFB0D612);

class IMouseHandler;

// Implemented by the application; the view hands it every event.
class IUserControl : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0x039CA430, 0x93AD, 0x45D1, 0x9519, 0x95A4810A66B5);

  // 3: non-zero when the event was handled.
  virtual int dispatchEvent(GUIEvent& event) = 0;
  // 4 to 7: objects the view asks the control for; null when it has none
  // (not retained).
  virtual IUnknown* getViewFactory() = 0;           // 4
  virtual IUnknown* getContextMenuProvider() = 0;   // 5
  virtual IUnknown* getAccessibilityProvider() = 0; // 6
  virtual IUnknown* getController() = 0;            // 7: the controller of the view's parameters
  virtual IMouseHandler* getMouseHandler() = 0;     // 8: the gesture in progress; not retained
  virtual void destroy() = 0;                       // 9: deletes the control

  // 10 to 36: one operation per kind of event.
  virtual void onAttached(GUIEvent& event) = 0;                      // 10
  virtual void onShown(int64_t parent) = 0;                          // 11
  virtual void onHidden(int64_t parent) = 0;                         // 12
  virtual void onActivate(bool active) = 0;                          // 13
  virtual void onSizeChanged(int64_t* size) = 0;                     // 14: may change the size
  virtual void onPositionChanged(int64_t* position) = 0;             // 15
  virtual void onChildSizeChanged(int64_t child, int64_t* size) = 0; // 16
  virtual void onStyleChanged(GUIEvent& event) = 0;                  // 17
  virtual void onTimerEvent(GUIEvent& event) = 0;                    // 18
  virtual void onCommandEvent(GUIEvent& event) = 0;                  // 19
  virtual void onDraw(GUIEvent& event) = 0;                          // 20
  virtual bool onMouseDown(GUIEvent& event) = 0;                     // 21
  virtual bool onMouseUp(GUIEvent& event) = 0;                       // 22
  virtual bool onMouseMove(GUIEvent& event) = 0;                     // 23
  virtual bool onMouseEnter(GUIEvent& event) = 0;                    // 24
  virtual bool onMouseLeave(GUIEvent& event) = 0;                    // 25
  virtual bool onMouseWheel(GUIEvent& event) = 0;                    // 26
  virtual bool onGesture(GUIEvent& event) = 0;                       // 27
  virtual bool onTouch(GUIEvent& event) = 0;                         // 28
  virtual bool onKey(GUIEvent& event) = 0;                           // 29
  virtual bool onContextMenu(GUIEvent& event) = 0;                   // 30
  virtual bool onFocus(GUIEvent& event) = 0;                         // 31
  virtual bool onFocusLost(GUIEvent& event) = 0;                     // 32
  virtual bool onDragEnter(GUIEvent& event) = 0;                     // 33
  virtual bool onDragOver(GUIEvent& event) = 0;                      // 34
  virtual bool onDragLeave(GUIEvent& event) = 0;                     // 35
  virtual bool onDrop(GUIEvent& event) = 0;                          // 36

 protected:
  ~IUserControl() = default;
};

// Follows one mouse gesture (press, moves, release) for a view.
class IMouseHandler : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0x046FE558, 0x669C, 0x4CF4, 0xA385, 0x2DB6D2A0B258);

  virtual uint32_t getFlags() const = 0;                        // 3
  virtual void begin(const MouseEvent& event) = 0;              // 4
  virtual bool move(const MouseEvent& event, int flags) = 0;    // 5: false ends the gesture
  virtual bool notify(const ModifierEvent& event) = 0;               // 6: the modifier keys changed
  virtual void end(const MouseEvent& event, bool cancelled) = 0;  // 7

 protected:
  ~IMouseHandler() = default;
};

// The default handling of a view's events.
class IViewEventHandler : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0x2B7D4E19, 0x8C31, 0x4F5A, 0x9E62, 0x0D4A7B3C1F85);

  virtual int handleEvent(GUIEvent& event) = 0;  // 14: non-zero when handled

 protected:
  ~IViewEventHandler() = default;
};

// The view of a user control.
class IUserControlView : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0xF5B09F71, 0x6F3F, 0x4F03, 0xA54A, 0xB249B82962D6);

  static constexpr int kTitle = 1;    // string
  static constexpr int kOptions = 3;  // integer: two 32-bit option words, the first in the low half
  static constexpr int kTheme = 4;    // object: the theme its styles come from

  // 3: out is overwritten; a string or object in it holds a reference of its
  // own. False for an attribute that is not set.
  virtual bool getAttribute(VariantRecord& out, int attribute) const = 0;
  // 4: strings and objects are retained; false for an unknown attribute or type.
  virtual bool setAttribute(int attribute, const VariantRecord& value) = 0;
  virtual void getSize(Rect& size) const = 0;                  // 7
  virtual void setSize(const Rect& size, int flags) = 0;       // 8: flags bit 0: tell the control
  virtual IViewEventHandler* getEventHandler() = 0;            // 20: not retained

 protected:
  ~IUserControlView() = default;
};

// Tells the view which control it belongs to.
class IUserControlHost : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0x4003F312, 0x1C59, 0x46F8, 0x92C0, 0x54ECCD45D4EF);

  // 3: the view retains the control until the view goes; null lets it go now.
  virtual void setUserControl(IUserControl* control) = 0;

 protected:
  ~IUserControlHost() = default;
};

// Answered by a control that keeps a pointer to its view. The view tells it
// when it lets go of the control (the view goes, or takes another control),
// so that a control somebody else still holds stops reaching the view.
class IUserControlViewLink : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0x7C1E4A92, 0x3B58, 0x4D06, 0xA9F3, 0x51D8E27B0C64);

  virtual void viewReleased(IUserControlView* view) = 0;  // 3

 protected:
  ~IUserControlViewLink() = default;
};

// Tells a user-control view which view the window system placed it in (its
// IViewTree parent from then on).
class IUserControlPlacement : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0x5E2B7C14, 0x8A63, 0x4F0D, 0x9C21, 0x7B4E0A3D6F58);

  virtual void setParentView(IUnknown* parent) = 0;  // 3: retained; null: taken out

 protected:
  ~IUserControlPlacement() = default;
};

// What the headless library lets tests do with a user-control view: deliver
// events as the window system would, and see what the view's own handling
// was given.
class IHeadlessView : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0x8A1F6C03, 0x5E27, 0x4B94, 0xA0D8, 0x3C6E92F17B45);

  // 3: the event goes to the control's dispatchEvent (0 without a control).
  virtual int sendEvent(GUIEvent& event) = 0;
  virtual int countHandledEvents() const = 0;  // 4
  // 5: the header and the first two payload values of a handled event;
  // false out of range.
  virtual bool getHandledEvent(ViewEvent& event, int index) const = 0;
  // 6: what the view's own handling answers from now on (0 at first).
  virtual void setHandledResult(int result) = 0;
  virtual IUserControl* getUserControl() const = 0;  // 7: not retained

 protected:
  ~IHeadlessView() = default;
};

}  // namespace QEL
