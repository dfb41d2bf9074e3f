// The HID service, class "USB Support": a process-wide object whose job is to
// hand out the library's one HID manager.
#pragma once

#include "foundation/object/object.h"
#include "hidservice/usbhidinterfaces.h"
#include "devwatch/service/objectholderinterface.h"

namespace DevWatch {

class WindowsUsbHidManager;

class UsbHidStatics : public QEL::Object, public UsbHidStaticsInterface, public IObjectHolder {
  QEL_DECLARE_CLASS(UsbHidStatics)
 public:
  // What creating the class makes: the service singleton with one more
  // reference (the first creation gives one to the runtime registry too).
  static QEL::Object* createSingleton();
  // The singleton, or null while none exists.
  static UsbHidStatics* getSingleton();

  QEL::tresult queryInterface(const QEL::UID& interfaceId, void** obj) override;
  uint32_t retain() override { return Object::retain(); }
  uint32_t release() override { return Object::release(); }

  // UsbHidStaticsInterface: made on the first call, lives until the library unloads.
  UsbHidManagerInterface* getManager() override;

  // IObjectHolder
  void set(QEL::IUnknown* object) override;
  QEL::IUnknown* get() const override { return held; }

  QEL::Object* clone() const override;

 protected:
  UsbHidStatics() = default;
  UsbHidStatics(const UsbHidStatics& other);
  ~UsbHidStatics() override;

 private:
  QEL::IUnknown* held = nullptr;
};

// The implementation that is actually constructed.
class WindowsUsbHidStatics final : public UsbHidStatics {
  QEL_DECLARE_CLASS(WindowsUsbHidStatics)
 public:
  WindowsUsbHidStatics() = default;
  WindowsUsbHidStatics(const WindowsUsbHidStatics& other) = default;

  QEL::Object* clone() const override;

 protected:
  ~WindowsUsbHidStatics() override = default;
};

// The library's HID manager, a static object made on first use.
WindowsUsbHidManager& sharedHidManager();

}  // namespace DevWatch
