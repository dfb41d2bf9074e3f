// UserControl::MouseHandler: follows one mouse gesture of a user control.
// It keeps the first, the previous and the current mouse record, so that a
// subclass sees where the gesture began and how far the last move went.
#pragma once

#include "app/controls/usercontrol.h"
#include "qel/desktop.h"

namespace QEL {

class UserControl::MouseHandler : public Object, public IMouseHandler {
  QEL_DECLARE_CLASS(UserControl::MouseHandler)
 public:
  MouseHandler() = default;

  tresult queryInterface(const UID& interfaceId, void** obj) override;
  uint32_t retain() override { return Object::retain(); }
  uint32_t release() override { return Object::release(); }

  // The object's observer slot stays callable beside the modifier notice.
  using Object::notify;

  // IMouseHandler
  uint32_t getFlags() const override { return flags; }
  void begin(const MouseEvent& event) override;
  bool move(const MouseEvent& event, int moveFlags) override;
  bool notify(const ModifierEvent& event) override;
  void end(const MouseEvent& event, bool cancelled) override;

  const MouseEvent& getFirstEvent() const { return firstEvent; }
  const MouseEvent& getPreviousEvent() const { return previousEvent; }
  const MouseEvent& getCurrentEvent() const { return currentEvent; }

  // In help mode, what the gesture's view is for; false when it has nothing to say.
  virtual bool describeHelp(IHelpInfoBuilder& info);

 protected:
  ~MouseHandler() override = default;

  virtual void onBegin(const MouseEvent&) {}
  // Called with currentEvent the new position and previousEvent the one
  // before; false ends the gesture.
  virtual bool onMove(int /*moveFlags*/) { return true; }
  virtual void onEnd(const MouseEvent&, bool /*cancelled*/) {}
  // The modifier keys in currentEvent changed; answers what notify answers.
  virtual bool onModifiersChanged() { return false; }

  uint32_t flags = 0;

 private:
  MouseEvent firstEvent;
  MouseEvent previousEvent;
  MouseEvent currentEvent;
};

}  // namespace QEL
