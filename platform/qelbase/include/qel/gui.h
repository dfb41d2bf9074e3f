// The event loop of the GUI library (qelgui): idle tasks, timers, watched
// file descriptors, modal runs and the end of the loop. Main thread only.
//
// One pass of the loop delivers what the signal handler has due (posts and
// deferred signals) and the timers that are due, in the order they fell due,
// then calls the idle tasks that have work. Between passes the loop sleeps in
// poll() on the post queue's descriptor and the watched descriptors, for as
// long as nothing is due: until the next post, timer or idle task is due. An
// idle task has work every kIdleInterval milliseconds unless it says
// otherwise (setIdleTaskDue), so one that has nothing to do does not wake it.
//
// A timer, idle task or descriptor watcher is not called again while its own
// callback runs, not even from a modal run that the callback opened.
// Every time is read from QELGetSystemTicks, so tests run it in virtual time.
#pragma once

#include <cstdint>

#include "qel/base.h"

namespace QEL {

class IMessage;

// Called on the idle passes while it is registered: every kIdleInterval
// milliseconds, or when it said it has work (IGUI::setIdleTaskDue).
class IIdleTask : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0x6B0C2A41, 0x3F0E, 0x4D61, 0x9B57, 0x1E7E2C4F8A10);

  virtual void onIdle() = 0;  // 3

 protected:
  ~IIdleTask() = default;
};

// A timer of the loop: called when due, then again every interval when
// periodic. Not retained; whoever adds one removes it before it goes away.
class ITimerTask : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0x0F54E0D2, 0x77B1, 0x4C3A, 0xA8E9, 0x5D03B6C1E2F4);

  virtual void onTimer(int64_t id) = 0;  // 3: id as addTimer answered it

 protected:
  ~ITimerTask() = default;
};

// Told when a watched descriptor is ready (events as poll() reports them:
// POLLIN, POLLOUT, POLLERR, POLLHUP).
class IDescriptorWatcher : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0x9E1A5D37, 0x2C44, 0x4B0B, 0x8F15, 0x3A6C9D02B7E8);

  virtual void onDescriptorReady(int descriptor, int events) = 0;  // 3

 protected:
  ~IDescriptorWatcher() = default;
};

// Instead of poll(): waits at most timeout milliseconds (-1: without end)
// for one of the descriptors, fills revents like poll() and answers how many
// are ready (0 on time-out, -1 on failure). Tests install one that moves a
// virtual clock instead of sleeping. `descriptors` points to `count` pollfd.
using GUIWaitFunction = int (*)(void* context, void* descriptors, int count, int timeout);

class IGUI : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0x3D8E7A20, 0x5B16, 0x4E0C, 0x9D43, 0x71A2F5C8E0B9);

  // How often idle tasks run at most while any is registered.
  static constexpr int kIdleInterval = 10;

  // 3: runs the loop until quit; answers the exit code that quit was given.
  // On the first pass of the outermost loop the signal group "GUI" (the atom
  // of that name, qel/atoms.h) is sent the message "uiInitialized".
  virtual int runEventLoop() = 0;
  // 4: one pass, waiting at most maxWait milliseconds for something to do
  // first (0: not at all, -1: as long as nothing is due). Answers false once
  // the loop has been told to end.
  virtual bool runPass(int maxWait) = 0;

  // 5: a nested loop that keeps delivering posts, timers and idle passes
  // until endModal(token, result) is called for the token it hands out, or
  // the outer loop is told to end (then kModalCanceled). token receives the
  // run's identifier before the loop starts.
  virtual int runModal(int64_t& token) = 0;
  // 6: ends that modal run with the result; false when no such run is open.
  virtual bool endModal(int64_t token, int result) = 0;
  // 7: the number of modal runs open now.
  virtual int countModalRuns() const = 0;

  // 11: ends the event loop (and every modal run in it) with the exit code.
  virtual void quit(int exitCode) = 0;
  // 12: with flags 0, whether a quit cannot start now without ending a modal
  // run: true once the loop has been told to end, and while a modal run is
  // open. With kLoopEnding, only whether the loop has been told to end.
  virtual bool isQuitting(int flags) const = 0;
  static constexpr int kLoopEnding = 1;

  // 20: a timer due after delay milliseconds, again every delay when
  // periodic (a delay of 0 with periodic: every pass). Answers its id (> 0),
  // or 0 for a null task or a negative delay.
  virtual int64_t addTimer(ITimerTask* task, int delay, bool periodic) = 0;
  // 21: false when there is no such timer. A one-shot timer removes itself
  // before it is called.
  virtual bool removeTimer(int64_t id) = 0;

  // 25: watches the descriptor for the events (POLLIN and/or POLLOUT) on
  // the main loop; the watcher is not retained. kResultFalse when the
  // descriptor is watched already, kInvalidArgument for a negative
  // descriptor or a null watcher.
  virtual tresult addDescriptor(int descriptor, int events, IDescriptorWatcher* watcher) = 0;
  // 26: kResultFalse when the descriptor was not watched.
  virtual tresult removeDescriptor(int descriptor) = 0;

  // 30: the task is called on the idle passes until removed, the first one
  // at once; not retained. kResultFalse when it is registered already,
  // kInvalidArgument for null.
  virtual tresult addIdleTask(IIdleTask* task) = 0;
  // 31: kResultFalse when the task was not registered.
  virtual tresult removeIdleTask(IIdleTask* task) = 0;

  // Replaces poll() (null: back to poll()).
  virtual void setWaitFunction(GUIWaitFunction function, void* context) = 0;
  // Forgets that quit was called, so that the next runEventLoop runs again
  // (a second application run in one process, and tests).
  virtual void reset() = 0;

  // When the registered task has work next: at that tick (one that is
  // past: at the next pass), or kNoIdleWork: not until it says so again.
  // Called from its onIdle it replaces the default of the next kIdleInterval.
  // Main thread; kResultFalse when the task is not registered.
  virtual tresult setIdleTaskDue(IIdleTask* task, int64_t due) = 0;
  static constexpr int64_t kNoIdleWork = -1;

  static constexpr int kModalCanceled = -1;

 protected:
  ~IGUI() = default;
};

}  // namespace QEL

QEL_EXPORT QEL::IGUI* QELGetGUI();
