/*
 * Owns the family manager for the hub's whole life, and the HID service only while support is
 * switched on. Families can obtain the HID manager through the host services, so shutDown and the
 * destructor both release the families first and the service second. Switching off with no service
 * held does nothing, so the destructor can follow shutDown.
 */
#include "simplebusdevicehub.h"

#include "foundation/object/runtimeregistry.h"
#include "hostinterfaces/devicefamilymanagerinterface.h"
#include "qel/plugins.h"
#include "usbhidservice.h"

namespace Gearbay {

QEL_DEFINE_CLASS(SimpleBusDeviceHub, QEL::Object, "SimpleBusDeviceHub");

namespace {
SimpleBusDeviceHub* theHub = nullptr;
}

SimpleBusDeviceHub* SimpleBusDeviceHub::instance() {
  if (theHub == nullptr) {
    theHub = new SimpleBusDeviceHub;
    QEL::RuntimeRegistry::instance().addObject(static_cast<QEL::ISubject*>(theHub), false);
  }
  return theHub;
}

SimpleBusDeviceHub::SimpleBusDeviceHub()
    : hostServices_(*this), familyManager_(new HardwareDeviceFamilyManager) {}

SimpleBusDeviceHub::~SimpleBusDeviceHub() {
  // A hub made directly with new is not the shared one, and its end must leave the shared pointer
  // alone.
  if (theHub == this) {
    theHub = nullptr;
  }
  familyManager_->releaseFamilies();
  enableHidSupport(false);
  familyManager_->release();
}

void SimpleBusDeviceHub::enableHidSupport(bool on) {
  if (on) {
    if (usbHidService_ == nullptr) {
      void* service = nullptr;
      QELGetPlugInManager()->createInstance(kUsbSupportClassId, UsbHidStaticsInterface::iid, &service);
      usbHidService_ = static_cast<UsbHidStaticsInterface*>(service);
      if (usbHidService_ != nullptr) {
        // The result is not checked: without a watch the service is still held and handed out by
        // hidService.
        hidChangeWatch_.start(usbHidService_->getManager());
      }
    }
  } else if (usbHidService_ != nullptr) {
    // The watch belongs to the service's manager: the loop lets go of it first.
    hidChangeWatch_.stop();
    usbHidService_->release();
    usbHidService_ = nullptr;
  }
}

void SimpleBusDeviceHub::pollFamilies() { familyManager_->pollFamilies(); }

void SimpleBusDeviceHub::shutDown() {
  familyManager_->releaseFamilies();
  enableHidSupport(false);
}

}  // namespace Gearbay
