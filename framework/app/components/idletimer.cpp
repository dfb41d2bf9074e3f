#include "app/components/idletimer.h"

#include "qel/system.h"

namespace QEL {

IdleTimer::~IdleTimer() { unregister(); }

tresult IdleTimer::queryInterface(const UID& interfaceId, void** obj) {
  if (obj != nullptr && interfaceId == IIdleTask::iid) {
    retain();
    *obj = static_cast<IIdleTask*>(this);
    return kResultOk;
  }
  return owner->queryInterface(interfaceId, obj);
}

void IdleTimer::unregister() {
  if (registered) {
    QELGetGUI()->removeIdleTask(this);
    registered = false;
  }
}

void IdleTimer::start(int64_t newInterval, bool repeat) {
  interval = newInterval;
  periodic = repeat;
  due = 0;
  if (!registered) {
    registered = QELGetGUI()->addIdleTask(this) == kResultOk;
  } else {
    // A restart acts on the next pass, however far off the old due time was.
    QELGetGUI()->setIdleTaskDue(this, QELGetSystemTicks());
  }
}

void IdleTimer::stop() { unregister(); }

void IdleTimer::onIdle() {
  if (interval != 0) {
    const int64_t now = QELGetSystemTicks();
    if (now < due) {
      // Nothing to do before then: the loop need not wake for this timer sooner.
      QELGetGUI()->setIdleTaskDue(this, due);
      return;
    }
    if (periodic) {
      due = now + interval;
      QELGetGUI()->setIdleTaskDue(this, due);
    } else {
      unregister();
    }
  } else if (!periodic) {
    unregister();
  }
  onTimer();
}

}  // namespace QEL
