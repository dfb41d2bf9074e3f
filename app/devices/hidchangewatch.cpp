/*
 * Connects a USB change watch to the GUI event loop: start requests the watch and registers its
 * descriptor, the loop reports readiness to onDescriptorReady, and that services the watch. watch_
 * doubles as the running flag for start and stop.
 */
#include "hidchangewatch.h"

#include <poll.h>

#include "hostinterfaces/valuerequest.h"
#include "usbhidservice.h"

namespace Gearbay {

HidChangeWatch::~HidChangeWatch() { stop(); }

bool HidChangeWatch::start(UsbHidManagerInterface* manager) {
  if (watch_ != nullptr) {
    return true;
  }
  if (manager == nullptr) {
    return false;
  }
  // Starts null so that a request nobody answers reads as "no watch" below.
  void* answer = nullptr;
  Host::InterfaceRequest request(kUsbHidChangeWatchCode, &answer);
  manager->getValue(&request.header);
  auto* watch = static_cast<UsbHidChangeWatchInterface*>(answer);
  if (watch == nullptr) {
    return false;
  }
  const int descriptor = watch->getDescriptor();
  QEL::IGUI* gui = QELGetGUI();
  if (descriptor < 0 || gui == nullptr || gui->addDescriptor(descriptor, POLLIN, this) != QEL::kResultOk) {
    return false;
  }
  // Stored only once the loop has accepted the descriptor, so after a failed start stop has
  // nothing to remove and start can be tried again.
  watch_ = watch;
  descriptor_ = descriptor;
  return true;
}

void HidChangeWatch::stop() {
  if (watch_ == nullptr) {
    return;
  }
  if (QEL::IGUI* gui = QELGetGUI()) {
    gui->removeDescriptor(descriptor_);
  }
  watch_ = nullptr;
  descriptor_ = -1;
}

void HidChangeWatch::onDescriptorReady(int descriptor, int events) {
  if (watch_ != nullptr && descriptor == descriptor_ && (events & POLLIN) != 0) {
    watch_->service();
  }
}

QEL::tresult HidChangeWatch::queryInterface(const QEL::UID& interfaceId, void** obj) {
  if (obj == nullptr) {
    return QEL::kResultFailed;
  }
  if (interfaceId == QEL::IDescriptorWatcher::iid || interfaceId == QEL::kIUnknownUID) {
    *obj = static_cast<QEL::IDescriptorWatcher*>(this);
    return QEL::kResultOk;
  }
  *obj = nullptr;
  return QEL::kNoInterface;
}

}  // namespace Gearbay
