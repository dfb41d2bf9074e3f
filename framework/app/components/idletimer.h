// IdleTimer: an action that the GUI's idle passes drive, at most every
// interval ticks, once or repeatedly. Embedded in its owner, whose
// reference counting it shares.
#pragma once

#include <cstdint>

#include "qel/gui.h"

namespace QEL {

class IdleTimer : public IIdleTask {
 public:
  // owner: answers queryInterface, retain and release for the timer.
  explicit IdleTimer(IUnknown* timerOwner) : owner(timerOwner) {}
  IdleTimer(const IdleTimer&) = delete;
  IdleTimer& operator=(const IdleTimer&) = delete;
  // A registered timer leaves the GUI.
  virtual ~IdleTimer();

  tresult queryInterface(const UID& interfaceId, void** obj) override;
  uint32_t retain() override { return owner->retain(); }
  uint32_t release() override { return owner->release(); }

  // Called on the idle passes while registered; tells the GUI when the timer
  // is due next, so that an idle loop sleeps until then.
  void onIdle() override;
  // The owner's action.
  virtual void onTimer() {}

  // Acts on the first idle pass from now, then (when periodic) on the first
  // pass at least interval ticks after each action. Interval 0 with
  // periodic acts on every pass; a one-shot timer unregisters when it acts.
  void start(int64_t interval, bool periodic);
  // Unregisters the timer.
  void stop();

  int64_t getInterval() const { return interval; }
  bool isPeriodic() const { return periodic; }
  bool isRegistered() const { return registered; }

 private:
  void unregister();

  IUnknown* owner;
  int64_t interval = 0;
  int64_t due = 0;
  bool periodic = false;
  bool registered = false;
};

}  // namespace QEL
