#include "devicelist/gbxdevicelist.h"

#include <poll.h>

#include "app/components/rootcomponent.h"
#include "deziv/networkmanager.h"

namespace Gearbay {

QEL_DEFINE_CLASS(GBXDeviceList, QEL::Component, nullptr);

namespace {
GBXDeviceList* thePage = nullptr;
}

GBXDeviceList* GBXDeviceList::instance() {
  if (thePage == nullptr) {
    thePage = new GBXDeviceList;
    QEL::RootComponent::instance().addChild(thePage);
  }
  return thePage;
}

GBXDeviceList* GBXDeviceList::existing() { return thePage; }

GBXDeviceList::GBXDeviceList() : Component(QEL::String(kName)), idleTask_(static_cast<QEL::ISubject*>(this)),
      pump_(static_cast<QEL::ISubject*>(this)) {}

GBXDeviceList::~GBXDeviceList() {
  // The listener is stopped by the application's shut-down, not here.
  stopPump();
  if (thePage == this) {
    thePage = nullptr;
  }
}

QEL::tresult GBXDeviceList::queryInterface(const QEL::UID& interfaceId, void** obj) {
  if (obj != nullptr && interfaceId == QEL::IIdleTask::iid) {
    retain();
    *obj = static_cast<QEL::IIdleTask*>(&idleTask_);
    return QEL::kResultOk;
  }
  return Component::queryInterface(interfaceId, obj);
}

void GBXDeviceList::startListening() {
  Deziv::NetworkManagerInterface* network = ZUGetNetworkManager();
  if (listening_ || network == nullptr) {
    return;
  }
  listening_ = network->startListening(0) == Deziv::kOk;
  if (!listening_) {
    return;
  }
  const int descriptor = network->pendingDescriptor();
  if (descriptor >= 0 && QELGetGUI()->addDescriptor(descriptor, POLLIN, &pump_) == QEL::kResultOk) {
    pump_.descriptor = descriptor;
  } else {
    idleTask_.start(0, true);
  }
}

void GBXDeviceList::stopPump() {
  idleTask_.stop();
  if (pump_.descriptor >= 0) {
    QELGetGUI()->removeDescriptor(pump_.descriptor);
    pump_.descriptor = -1;
  }
}

void GBXDeviceList::stopListening() {
  if (!listening_) {
    return;
  }
  stopPump();
  Deziv::NetworkManagerInterface* network = ZUGetNetworkManager();
  network->idle();
  network->stopListening();
  listening_ = false;
}

void GBXDeviceList::NetworkIdle::onTimer() { ZUGetNetworkManager()->idle(); }

QEL::tresult GBXDeviceList::NetworkPump::queryInterface(const QEL::UID& interfaceId, void** obj) {
  if (obj != nullptr && interfaceId == QEL::IDescriptorWatcher::iid) {
    retain();
    *obj = static_cast<QEL::IDescriptorWatcher*>(this);
    return QEL::kResultOk;
  }
  return page_->queryInterface(interfaceId, obj);
}

void GBXDeviceList::NetworkPump::onDescriptorReady(int, int) { ZUGetNetworkManager()->idle(); }

}  // namespace Gearbay
