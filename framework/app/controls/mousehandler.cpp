/*
 * Tracks one mouse gesture by storing its records before control goes to the subclass's hooks.
 * begin fills all three records, move and notify update the current one, and end closes the
 * gesture.
 */
#include "app/controls/mousehandler.h"

#include "app/controls/contexthelp.h"

namespace QEL {

QEL_DEFINE_CLASS(UserControl::MouseHandler, Object, nullptr);

tresult UserControl::MouseHandler::queryInterface(const UID& interfaceId, void** obj) {
  if (obj != nullptr && interfaceId == IMouseHandler::iid) {
    retain();
    *obj = static_cast<IMouseHandler*>(this);
    return kResultOk;
  }
  return Object::queryInterface(interfaceId, obj);
}

bool UserControl::MouseHandler::describeHelp(IHelpInfoBuilder&) { return false; }

void UserControl::MouseHandler::begin(const MouseEvent& event) {
  firstEvent = event;
  previousEvent = event;
  currentEvent = event;
  showContextHelp([this](IHelpInfoBuilder& info) { return describeHelp(info); });
  onBegin(event);
}

bool UserControl::MouseHandler::move(const MouseEvent& event, int moveFlags) {
  currentEvent = event;
  const bool goOn = onMove(moveFlags);
  // Stored only after onMove, so that the hook can still measure the step from previousEvent to
  // currentEvent.
  previousEvent = currentEvent;
  return goOn;
}

bool UserControl::MouseHandler::notify(const ModifierEvent& event) {
  currentEvent.keys = event.keys;
  return onModifiersChanged();
}

void UserControl::MouseHandler::end(const MouseEvent& event, bool cancelled) {
  // A cancelled gesture keeps the last position it had; the event itself still reaches onEnd.
  if (!cancelled) {
    currentEvent = event;
  }
  onEnd(event, cancelled);
}

}  // namespace QEL
