// The HID service of the "Plugins" folder as the host holds it: the class
// "USB Support", asked for its statics interface, which hands out the HID
// manager that families ask the host for ('UHIM').
#pragma once

#include "qel/base.h"

namespace Gearbay {

constexpr QEL::UID kUsbSupportClassId = QEL::makeUID(0x65849BB9, 0x0630, 0x403F, 0xB065, 0x0F885C0D70C6);

class UsbHidStaticsInterface : public QEL::IUnknown {
 public:
  static constexpr QEL::UID iid = QEL::makeUID(0x0577AAF7, 0xD6D9, 0x407B, 0x96F6, 0x4178EA18E4AF);

  // 3: the HID manager (UsbHidManagerInterface), no reference added. The host
  // only passes it on, so it is untyped here.
  virtual void* getManager() = 0;

 protected:
  ~UsbHidStaticsInterface() = default;
};

}  // namespace Gearbay
