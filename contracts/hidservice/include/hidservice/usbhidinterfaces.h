// What crosses between the HID service plug-in and its clients (the
// application and the device families): plain records and abstract
// interfaces in their fixed slot order.
#pragma once

#include <cstddef>
#include <cstdint>

#include "hostinterfaces/valuerequest.h"
#include "qel/base.h"

namespace DevWatch {

// The request records are the ones every plug-in shares with the host.
using Gearbay::Host::InterfaceRequest;
using Gearbay::Host::kInterfaceRequestKind;
using Gearbay::Host::ValueRequest;

constexpr uint32_t kCodeHidManager = Gearbay::Host::kUsbHidManagerCode;  // asked of the host
constexpr uint32_t kCodeScriptObject = QEL::fourCC("IUnk");  // asked of the manager
// Asked of the manager: the USB change watch, for the host's main loop.
constexpr uint32_t kCodeChangeWatch = QEL::fourCC("UHCW");

struct HidIdPair {
  uint16_t vendorId;
  uint16_t productId;
};
static_assert(sizeof(HidIdPair) == 4);

// The serial number is UTF-8; valid only during the call that receives the id.
struct HidDeviceId {
  uint16_t vendorId;
  uint16_t productId;
  const char* serialNumber;
};
static_assert(sizeof(HidDeviceId) == 16);
static_assert(offsetof(HidDeviceId, serialNumber) == 8);

struct HidDeviceFilter {
  const HidIdPair* pairs;
  int32_t count;
};
static_assert(sizeof(HidDeviceFilter) == 16);
static_assert(offsetof(HidDeviceFilter, count) == 8);

// The caller's buffer for a zero-terminated UTF-8 text.
struct HidTextBuffer {
  char* data;
  int32_t size;
};
static_assert(sizeof(HidTextBuffer) == 16);
static_assert(offsetof(HidTextBuffer, size) == 8);

// Result codes of the manager.
constexpr int32_t kHidOk = 0;
constexpr int32_t kHidObserverNotRegistered = 100;
constexpr int32_t kHidMissingArgument = 101;
constexpr int32_t kHidNotInitialized = 104;
constexpr int32_t kHidDeviceFailed = 107;

// One open HID device. Not reference counted: it goes back through the
// manager's closeDevice.
class UsbHidDeviceInterface {
 public:
  virtual void getManufacturer(HidTextBuffer* text) = 0;                      // 0
  virtual void getProduct(HidTextBuffer* text) = 0;                           // 1
  virtual void getSerialNumber(HidTextBuffer* text) = 0;                      // 2
  virtual int32_t getVendorId() = 0;                                          // 3
  virtual int32_t getProductId() = 0;                                         // 4
  virtual int32_t write(const uint8_t* data, int32_t length) = 0;             // 5: report id byte first
  virtual int32_t read(uint8_t* buffer, int32_t length, int32_t timeout) = 0;  // 6: 0 on time-out

 protected:
  ~UsbHidDeviceInterface() = default;
};

// Implemented by a client; told on the main thread.
class UsbHidObserverInterface {
 public:
  virtual void deviceAdded(const HidDeviceId* id) = 0;    // 0
  virtual void deviceRemoved(const HidDeviceId* id) = 0;  // 1

 protected:
  ~UsbHidObserverInterface() = default;
};

class UsbHidManagerInterface {
 public:
  virtual void setValue(ValueRequest* request) = 0;  // 0: ignored
  virtual void getValue(ValueRequest* request) = 0;  // 1
  virtual uint32_t release() = 0;                    // 2: as 9
  virtual int32_t init() = 0;                        // 3
  virtual int32_t exit() = 0;                        // 4
  // 5: the filter's pair array must stay valid while the observer is registered.
  virtual int32_t addObserver(UsbHidObserverInterface* observer, HidDeviceFilter filter) = 0;
  virtual int32_t removeObserver(UsbHidObserverInterface* observer) = 0;                 // 6
  virtual int32_t openDevice(UsbHidDeviceInterface** out, const HidDeviceId* id) = 0;    // 7
  virtual int32_t closeDevice(UsbHidDeviceInterface* device) = 0;                        // 8
  virtual uint32_t releaseObject() = 0;                                                  // 9

 protected:
  ~UsbHidManagerInterface() = default;
};

// The host's main loop watches the descriptor (it stays the same for the
// manager's life) and calls service when it polls readable; service posts
// the rescans that the changes call for and answers how many changes it read.
class UsbHidChangeWatchInterface {
 public:
  virtual int32_t getDescriptor() = 0;  // 0
  virtual int32_t service() = 0;        // 1

 protected:
  ~UsbHidChangeWatchInterface() = default;
};

// The class "USB Support": hands out the HID manager.
class UsbHidStaticsInterface : public QEL::IUnknown {
 public:
  static constexpr QEL::UID iid = QEL::makeUID(0x0577AAF7, 0xD6D9, 0x407B, 0x96F6, 0x4178EA18E4AF);

  virtual UsbHidManagerInterface* getManager() = 0;  // 3: no reference added

 protected:
  ~UsbHidStaticsInterface() = default;
};

constexpr QEL::UID kUsbSupportClassId = QEL::makeUID(0x65849BB9, 0x0630, 0x403F, 0xB065, 0x0F885C0D70C6);

}  // namespace DevWatch
