// Drives the hub's family polls from the GUI's idle passes, and keeps the
// hub's idle-task record in step with what is registered. The hub is held
// while registered, so a hub that goes first cannot leave a dangling task.
// The families cannot say when they have work, so they are polled every
// kPollInterval: often enough for the device list to follow the bus, seldom
// enough that an idle program stays asleep (every wake-up of the loop costs
// a fair part of a millisecond of CPU on a virtual machine). A firmware
// update polls its family from the updater's thread and is not held up.
#pragma once

#include "qel/gui.h"

namespace Gearbay {

class SimpleBusDeviceHub;

class BusDevicePolling final : public QEL::IIdleTask {
 public:
  static BusDevicePolling& instance();

  static constexpr int64_t kPollInterval = 500;

  // Interval kPollInterval, due 0, periodic; registered with the GUI unless
  // it is already.
  void start(SimpleBusDeviceHub& hub);
  // Unregisters (when registered) and lets the hub go.
  void stop();
  bool isRegistered() const { return hub_ != nullptr; }

  QEL::tresult queryInterface(const QEL::UID& interfaceId, void** obj) override;
  uint32_t retain() override { return 1; }
  uint32_t release() override { return 1; }
  void onIdle() override;

 private:
  BusDevicePolling() = default;

  SimpleBusDeviceHub* hub_ = nullptr;
};

}  // namespace Gearbay
