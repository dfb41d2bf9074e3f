// The HID service of the "Plugins" folder as the host holds it: the class
// "USB Support", asked for its statics interface, which hands out the HID
// manager that families ask the host for ('UHIM'). The host itself calls
// only the manager's request slots: its main loop asks for the USB change
// watch ('UHCW') and services it when its descriptor polls readable.
#pragma once

#include <cstdint>

#include "hostinterfaces/valuerequest.h"
#include "qel/base.h"

namespace Gearbay {

constexpr QEL::UID kUsbSupportClassId = QEL::makeUID(0x65849BB9, 0x0630, 0x403F, 0xB065, 0x0F885C0D70C6);

// Asked of the HID manager with an InterfaceRequest: its USB change watch.
constexpr uint32_t kUsbHidChangeWatchCode = 0x55484357;  // 'UHCW'

// The HID manager's first slots; the slots after them are the families'
// (observers, devices) and the host never calls them, so they are left out.
class UsbHidManagerInterface {
 public:
  virtual void setValue(Host::ValueRequest* request) = 0;  // 0: ignored by the manager
  virtual void getValue(Host::ValueRequest* request) = 0;  // 1

 protected:
  ~UsbHidManagerInterface() = default;
};

// The manager's USB change watch: the descriptor stays the same while the
// manager lives; service reads the waiting changes and posts the rescans
// they call for (answering how many it read). Main thread only.
class UsbHidChangeWatchInterface {
 public:
  virtual int32_t getDescriptor() = 0;  // 0: -1 when there is none
  virtual int32_t service() = 0;        // 1

 protected:
  ~UsbHidChangeWatchInterface() = default;
};

class UsbHidStaticsInterface : public QEL::IUnknown {
 public:
  static constexpr QEL::UID iid = QEL::makeUID(0x0577AAF7, 0xD6D9, 0x407B, 0x96F6, 0x4178EA18E4AF);

  // 3: the HID manager, no reference added.
  virtual UsbHidManagerInterface* getManager() = 0;

 protected:
  ~UsbHidStaticsInterface() = default;
};

}  // namespace Gearbay
