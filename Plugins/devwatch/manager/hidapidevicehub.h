// The portable part of the HID manager: counted initialisation of hidapi,
// opening and closing devices, and observer operations that only check
// their arguments.
#pragma once

#include "foundation/object/object.h"
#include "hidservice/usbhidinterfaces.h"

namespace DevWatch {

class HidApiDeviceHub : public QEL::Object, public UsbHidManagerInterface {
  QEL_DECLARE_CLASS(HidApiDeviceHub)
 public:
  HidApiDeviceHub() = default;

  uint32_t retain() override { return Object::retain(); }
  // Both the object's release and the manager interface's slot 2.
  uint32_t release() override { return Object::release(); }

  // The object's own observer slots stay callable beside the manager's.
  using QEL::Object::addObserver;
  using QEL::Object::removeObserver;

  // UsbHidManagerInterface
  void setValue(ValueRequest* request) override;
  void getValue(ValueRequest* request) override;
  int32_t init() override;
  int32_t exit() override;
  int32_t addObserver(UsbHidObserverInterface* observer, HidDeviceFilter filter) override;
  int32_t removeObserver(UsbHidObserverInterface* observer) override;
  int32_t openDevice(UsbHidDeviceInterface** out, const HidDeviceId* id) override;
  int32_t closeDevice(UsbHidDeviceInterface* device) override;
  uint32_t releaseObject() override { return release(); }

  bool isInitialized() const { return initCount > 0; }

 protected:
  ~HidApiDeviceHub() override = default;

  // The InterfaceRequest behind a request, or null when it is none.
  static InterfaceRequest* asInterfaceRequest(ValueRequest* request);

 private:
  int32_t initCount = 0;
};

}  // namespace DevWatch
