/*
 * Provides the process-wide service that hands out the shared HID manager and keeps one object
 * reference for its callers. Creating the class UsbHidStatics runs createSingleton(), which makes
 * a WindowsUsbHidStatics once and then returns that same object with a further reference. The
 * runtime registry keeps the service alive between callers until it terminates.
 */
#include "devwatch/service/usbhidstatics.h"

#include "foundation/object/runtimeregistry.h"
#include "devwatch/manager/windowsusbhidmanager.h"

namespace DevWatch {
namespace {

// Holds no reference of its own; the destructor clears it, so a creation after that makes a new
// service.
UsbHidStatics* singleton = nullptr;

// Only the service's record goes into the class registry, marked with
// flags 4, before any entry point runs.
bool registerServiceClass() {
  UsbHidStatics::metaClass.setClassFlags(4);
  return QEL::registerClassRecord(UsbHidStatics::metaClass);
}
[[maybe_unused]] const bool serviceClassRegistered = registerServiceClass();

}  // namespace

QEL::MetaClass UsbHidStatics::metaClass(&QEL::Object::metaClass, &UsbHidStatics::createSingleton, "UsbHidStatics");
QEL::MetaClass WindowsUsbHidStatics::metaClass(&QEL::Object::metaClass,
                                               []() -> QEL::Object* { return new WindowsUsbHidStatics; },
                                               "WindowsUsbHidStatics");

WindowsUsbHidManager& sharedHidManager() {
  static WindowsUsbHidManager manager;
  return manager;
}

QEL::Object* UsbHidStatics::createSingleton() {
  if (!singleton) {
    singleton = new WindowsUsbHidStatics;
    if (!singleton)
      return nullptr;
    // The registry's reference, released when the module terminates at unload.
    QEL::RuntimeRegistry::instance().addObject(static_cast<QEL::ISubject*>(singleton), false);
  }
  // The reference from construction belongs to the registry, so the caller needs its own: the
  // count is 2 after the first creation and 3 after a second.
  singleton->retain();
  return singleton;
}

UsbHidStatics* UsbHidStatics::getSingleton() { return singleton; }

UsbHidStatics::UsbHidStatics(const UsbHidStatics& other)
    : Object(other), UsbHidStaticsInterface(), IObjectHolder(), held(other.held) {
  // Both copies release the held object when destroyed, so the copy needs a reference of its own.
  if (held)
    held->retain();
}

UsbHidStatics::~UsbHidStatics() {
  // Clones run this destructor too, and their end must not clear the pointer to the live service.
  if (singleton == this)
    singleton = nullptr;
  if (held)
    held->release();
}

QEL::tresult UsbHidStatics::queryInterface(const QEL::UID& interfaceId, void** obj) {
  if (interfaceId == UsbHidStaticsInterface::iid) {
    *obj = static_cast<UsbHidStaticsInterface*>(this);
  } else if (interfaceId == IObjectHolder::iid) {
    *obj = static_cast<IObjectHolder*>(this);
  } else {
    return Object::queryInterface(interfaceId, obj);
  }
  retain();
  return QEL::kResultOk;
}

UsbHidManagerInterface* UsbHidStatics::getManager() { return &sharedHidManager(); }

void UsbHidStatics::set(QEL::IUnknown* object) {
  // Retaining first matters when the same object is set again: if the slot had its last reference,
  // releasing first would destroy it before it is stored.
  if (object)
    object->retain();
  if (held)
    held->release();
  held = object;
}

QEL::Object* UsbHidStatics::clone() const { return new WindowsUsbHidStatics(static_cast<const WindowsUsbHidStatics&>(*this)); }

QEL::Object* WindowsUsbHidStatics::clone() const { return new WindowsUsbHidStatics(*this); }

}  // namespace DevWatch
