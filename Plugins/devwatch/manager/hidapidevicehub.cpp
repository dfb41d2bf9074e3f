/*
 * Starts hidapi on the first init and shuts it down on the matching last exit, and answers device
 * and observer calls with kHidNotInitialized while the count is zero. What openDevice hands out,
 * closeDevice casts back to HidApiDevice, so it must be given pointers from here. The observer
 * calls check their pointer and store nothing; WindowsUsbHidManager overrides them and passes on
 * to getValue the requests it doesn't answer itself.
 */
#include "devwatch/manager/hidapidevicehub.h"

#include <hidapi/hidapi.h>

#include "devwatch/hid/hidapidevice.h"
#include "devwatch/hid/hidopen.h"

namespace DevWatch {

// Abstract in spirit: its record's create function makes a plain Object.
QEL::MetaClass HidApiDeviceHub::metaClass(&QEL::Object::metaClass, &QEL::Object::createInstance, "HidApiDeviceHub");

InterfaceRequest* HidApiDeviceHub::asInterfaceRequest(ValueRequest* request) {
  if (!request || request->kind != kInterfaceRequestKind || request->size < sizeof(InterfaceRequest))
    return nullptr;
  // The kind and size tests must come first: a shorter request has no code or out to read.
  return reinterpret_cast<InterfaceRequest*>(request);
}

void HidApiDeviceHub::setValue(ValueRequest*) {}

void HidApiDeviceHub::getValue(ValueRequest* request) {
  InterfaceRequest* asked = asInterfaceRequest(request);
  if (asked && asked->code == kCodeScriptObject && asked->out)
    *asked->out = static_cast<QEL::IScriptObject*>(this);  // no reference, as the clients expect
}

int32_t HidApiDeviceHub::init() {
  if (initCount++ == 0)
    hid_init();
  return kHidOk;
}

int32_t HidApiDeviceHub::exit() {
  if (initCount == 0)
    return kHidNotInitialized;
  if (--initCount == 0)
    hid_exit();
  return kHidOk;
}

int32_t HidApiDeviceHub::addObserver(UsbHidObserverInterface* observer, HidDeviceFilter) {
  if (!isInitialized())
    return kHidNotInitialized;
  return observer ? kHidOk : kHidMissingArgument;
}

int32_t HidApiDeviceHub::removeObserver(UsbHidObserverInterface* observer) {
  if (!isInitialized())
    return kHidNotInitialized;
  return observer ? kHidOk : kHidMissingArgument;
}

int32_t HidApiDeviceHub::openDevice(UsbHidDeviceInterface** out, const HidDeviceId* id) {
  if (!isInitialized())
    return kHidNotInitialized;
  if (!out || !id)
    return kHidMissingArgument;
  // Once the arguments pass, *out is written whatever the result, so a failed open also replaces
  // the caller's old pointer.
  HidApiDevice* device = nullptr;
  int32_t result = openHidDevice(*id, &device);
  *out = device;
  return result;
}

int32_t HidApiDeviceHub::closeDevice(UsbHidDeviceInterface* device) {
  if (!isInitialized())
    return kHidNotInitialized;
  if (!device)
    return kHidMissingArgument;
  // Every device interface this manager hands out is a HidApiDevice.
  static_cast<HidApiDevice*>(device)->close();
  return kHidOk;
}

}  // namespace DevWatch
