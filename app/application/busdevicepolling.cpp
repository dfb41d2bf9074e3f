/*
 * Runs as one idle task for the process and passes each idle pass on to the hub it holds. Starting
 * registers the task and retains the hub, stopping undoes both, and the hub pointer doubles as the
 * registered flag.
 */
#include "application/busdevicepolling.h"

#include "devices/simplebusdevicehub.h"
#include "qel/system.h"

namespace Gearbay {

BusDevicePolling& BusDevicePolling::instance() {
  static BusDevicePolling polling;
  return polling;
}

void BusDevicePolling::start(SimpleBusDeviceHub& hub) {
  SimpleBusDeviceHub::IdleTask& record = hub.idleTask();
  record.interval = kPollInterval;
  record.nextDue = 0;
  record.periodic = true;
  if (hub_ == &hub) {
    return;
  }
  stop();
  if (QELGetGUI()->addIdleTask(this) != QEL::kResultOk) {
    return;
  }
  hub.retain();
  hub_ = &hub;
  record.registered = true;
}

void BusDevicePolling::stop() {
  if (hub_ == nullptr) {
    return;
  }
  QELGetGUI()->removeIdleTask(this);
  SimpleBusDeviceHub* hub = hub_;
  hub_ = nullptr;
  // The record lives in the hub, so it is written before the release that may destroy the hub.
  hub->idleTask().registered = false;
  hub->release();
}

QEL::tresult BusDevicePolling::queryInterface(const QEL::UID& interfaceId, void** obj) {
  if (obj == nullptr) {
    return QEL::kResultFailed;
  }
  if (interfaceId == QEL::kIUnknownUID || interfaceId == QEL::IIdleTask::iid) {
    *obj = static_cast<QEL::IIdleTask*>(this);
    return QEL::kResultOk;
  }
  *obj = nullptr;
  return QEL::kNoInterface;
}

void BusDevicePolling::onIdle() {
  if (hub_ == nullptr) {
    return;
  }
  const int64_t now = QELGetSystemTicks();
  // The next poll counts from this pass: one that runs at 10030 is followed at 10530, so late
  // passes do not bunch up.
  hub_->idleTask().nextDue = now + kPollInterval;
  QELGetGUI()->setIdleTaskDue(this, now + kPollInterval);
  hub_->pollFamilies();
}

}  // namespace Gearbay
