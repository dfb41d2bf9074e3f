// The main loop's side of the HID service's USB change notification: the
// descriptor of the HID manager's change watch, watched on the GUI event
// loop, and the watch serviced whenever it polls readable. The service makes
// no thread of its own, so its notices and the rescans they post all run on
// the main thread.
#pragma once

#include "qel/gui.h"
#include "usbhidservice.h"

namespace Gearbay {

class HidChangeWatch final : public QEL::IDescriptorWatcher {
 public:
  HidChangeWatch() = default;
  ~HidChangeWatch();
  HidChangeWatch(const HidChangeWatch&) = delete;
  HidChangeWatch& operator=(const HidChangeWatch&) = delete;

  // Asks the manager for its change watch and has the event loop watch its
  // descriptor. False, watching nothing, when the manager offers no watch,
  // the watch has no descriptor or the loop refuses it (watched already).
  // A watch that runs is kept.
  bool start(UsbHidManagerInterface* manager);
  // Gives the descriptor back to the loop; call it before the service that
  // owns the manager is released.
  void stop();
  bool isWatching() const { return watch_ != nullptr; }
  int descriptor() const { return descriptor_; }

  // IDescriptorWatcher
  void onDescriptorReady(int descriptor, int events) override;

  // Owned by the hub, never counted.
  QEL::tresult queryInterface(const QEL::UID& interfaceId, void** obj) override;
  uint32_t retain() override { return 1; }
  uint32_t release() override { return 1; }

 private:
  UsbHidChangeWatchInterface* watch_ = nullptr;
  int descriptor_ = -1;
};

}  // namespace Gearbay
