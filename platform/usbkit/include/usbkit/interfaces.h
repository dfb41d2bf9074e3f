// The USB kit's objects. Every interface declares its operations in slot
// order and ends through release(); an object is freed by the kit, which
// made it. Unless an operation says otherwise it may be called from any
// thread, and no call of the kit ever reaches the caller's code on a thread
// of the kit: transfers are waited for, and device arrival and removal are
// delivered inside UsbHotplugMonitorInterface::service() on the thread that
// calls it (the application's main loop).
#pragma once

#include <cstddef>
#include <cstdint>

#include "usbkit/records.h"
#include "usbkit/status.h"

namespace usbkit {

// One asynchronous transfer on one bulk endpoint, reusable once complete.
// Completion is signalled by the kit's event thread; the owner waits for it.
class UsbTransferInterface {
 public:
  // 0: a pending transfer is cancelled and waited for before it is freed.
  virtual void release() = 0;
  // 1: starts moving `length` bytes at `buffer` (reading on an IN endpoint,
  // writing on an OUT one); the buffer must stay valid until the transfer
  // completes. A time-out of 0 waits without limit. kInUse while pending.
  virtual Status submit(uint8_t* buffer, uint32_t length, uint32_t timeoutMs) = 0;
  // 2: waits without limit until the submitted transfer completes, then
  // gives its completion status; at once when nothing is pending.
  virtual Status wait() = 0;
  virtual bool isPending() = 0;                // 3
  virtual Status completionStatus() = 0;       // 4: of the last completed transfer
  virtual uint32_t transferredLength() = 0;    // 5: bytes the last one moved
  virtual uint8_t endpointAddress() = 0;       // 6
};

// One interface of an open device. Control transfers through it are
// serialised by the interface's own lock.
class UsbInterfaceInterface {
 public:
  // 0: cancels and waits for its pending transfers, gives the claim back,
  // frees the object. Transfers made by it must be released first.
  virtual void release() = 0;
  virtual uint8_t interfaceNumber() = 0;  // 1
  // 2: claims the interface for this process (a kernel driver holding it is
  // detached while claimed). kInUse when another program holds it.
  virtual Status claim() = 0;
  virtual Status releaseClaim() = 0;  // 3
  virtual bool isClaimed() = 0;       // 4
  virtual Status setAlternateSetting(uint8_t alternateSetting) = 0;  // 5: needs the claim
  // 6: a control request on the default pipe; `data` holds wLength bytes
  // (read or written by the direction bit of bmRequestType). The time-out is
  // passed to the bus unchanged; 0 waits without limit.
  virtual Status controlTransfer(const UsbSetupPacket& setup, uint8_t* data, uint32_t timeoutMs,
                                 uint32_t* transferred) = 0;
  // 7: a transfer object for one bulk endpoint of this interface.
  virtual Status createTransfer(uint8_t endpointAddress, UsbTransferInterface** transfer) = 0;
  // 8: cancels every pending transfer of the endpoint and waits until each
  // has completed (with kAborted, or with its own result when it finished
  // first).
  virtual Status abortPipe(uint8_t endpointAddress) = 0;
  // 9: clears a halt on the endpoint and resets its data toggle.
  virtual Status resetPipe(uint8_t endpointAddress) = 0;
  // 10: one bulk transfer, waited for up to the time-out (0: without limit).
  virtual Status syncTransfer(uint8_t endpointAddress, uint8_t* data, uint32_t length, uint32_t timeoutMs,
                              uint32_t* transferred) = 0;
  // 11: claims the interface only when no driver of the system holds it:
  // kInUse when one does, which is then left in place.
  virtual Status claimIfFree() = 0;
};

// An open USB device. It stays usable by its interfaces until both it and
// they are released, in any order.
class UsbDeviceInterface {
 public:
  virtual void release() = 0;  // 0
  // 1: the identity of the enumeration entry it was opened from.
  virtual Status instanceId(UsbInstanceId* identity) = 0;
  // 2: the 18 bytes of the device descriptor.
  virtual Status getDeviceDescriptor(uint8_t descriptor[18]) = 0;
  // 3: the whole first configuration descriptor block (wTotalLength bytes) as
  // the device sends it. A buffer too small gives kBufferTooSmall with the
  // size needed in *length (a null buffer with capacity 0 asks for it).
  virtual Status getConfigurationDescriptor(uint8_t* buffer, uint32_t capacity, uint32_t* length) = 0;
  // 4: a string descriptor's UTF-16 text, without terminator, in *items
  // units. Index 0 gives the device's language ids. Asks for up to 256
  // bytes; fewer than 2 bytes, or a bLength other than the bytes received,
  // is kInvalidDescriptor. A buffer too small gives kBufferTooSmall.
  virtual Status getStringDescriptor(uint8_t index, uint16_t languageId, char16_t* buffer, uint32_t capacity,
                                     uint32_t* items) = 0;
  // 5: a control request on the default pipe, as UsbInterfaceInterface's.
  virtual Status controlTransfer(const UsbSetupPacket& setup, uint8_t* data, uint32_t timeoutMs,
                                 uint32_t* transferred) = 0;
  // 6: the interface of that number (not yet claimed).
  virtual Status openInterface(uint8_t interfaceNumber, UsbInterfaceInterface** usbInterface) = 0;
  virtual Status querySpeed(UsbSpeed* speed) = 0;  // 7
  // 8: a port reset; the device may re-enumerate, after which this object
  // answers kDeviceGone.
  virtual Status resetDevice() = 0;
};

// The device interfaces one enumeration found, in the bus's order.
class UsbDeviceListInterface {
 public:
  virtual void release() = 0;   // 0
  virtual uint32_t count() = 0;  // 1
  // 2: kInvalidIndex past the end.
  virtual Status instanceId(uint32_t index, UsbInstanceId* identity) = 0;
};

// Implemented by the caller; called only inside UsbHotplugMonitorInterface::service().
class UsbHotplugListener {
 public:
  virtual void deviceArrived(const UsbInstanceId& identity) = 0;  // 0
  virtual void deviceRemoved(const UsbInstanceId& identity) = 0;  // 1
};

// Watches arrival and removal of the device interfaces that pass a filter.
// Devices present when it starts are not reported (enumerate for those).
// The bus reports them on the kit's event thread; they wait in the monitor
// until the owner's loop sees descriptor() readable and calls service().
class UsbHotplugMonitorInterface {
 public:
  // 0: events not yet serviced are dropped; the listener is not called again.
  virtual void release() = 0;
  // 1: readable (poll POLLIN) while events wait; owned by the monitor.
  virtual int descriptor() = 0;
  // 2: delivers the waiting events to the listener in the order the bus
  // reported them, on the calling thread; gives how many it delivered.
  virtual uint32_t service() = 0;
};

// Receives the kit's own traces (levels as the SDK's: 1 fatal ... 6 call).
using UsbTraceSink = void (*)(void* context, int level, const char* function, const char* message);

// The process-wide kit.
class UsbKitInterface {
 public:
  // 0: parses a device filter text (see DeviceFilter); kInvalidFormat names
  // the offending line in a trace.
  virtual Status parseFilter(const char* text, size_t length, DeviceFilter* filter) = 0;
  // 1: the USB interface class that a device-interface class GUID stands for
  // (one table for the whole kit); kNotSupported for a GUID it does not know.
  virtual Status interfaceClassOf(const Guid& interfaceGuid, InterfaceClass* interfaceClass) = 0;
  // 2: the device interfaces present now that match the filter's GUID and
  // pass its id list. A bus without devices, or a machine without USB, gives
  // kOk and an empty list (and a trace saying so).
  virtual Status enumerate(const DeviceFilter& filter, UsbDeviceListInterface** list) = 0;
  // 3: opens the device of an enumeration entry's path. kDeviceGone when it
  // is no longer there, kAccessDenied without permission.
  virtual Status openDevice(const char* devicePath, UsbDeviceInterface** device) = 0;
  // 4: kNotSupported when the bus cannot report arrivals.
  virtual Status createHotplugMonitor(const DeviceFilter& filter, UsbHotplugListener* listener,
                                      UsbHotplugMonitorInterface** monitor) = 0;
  // 5: HMAC-SHA256 of the data under the key; 32 bytes out.
  virtual Status hmacSha256(const uint8_t* key, size_t keyLength, const uint8_t* data, size_t dataLength,
                            uint8_t digest[32]) = 0;
  // 6: writes the brace form (38 characters and a NUL).
  virtual void guidToText(const Guid& guid, char text[kGuidTextLength + 1]) = 0;
  // 7: reads the brace form, letters of either case; kInvalidFormat otherwise.
  virtual Status guidFromText(const char* text, size_t length, Guid* guid) = 0;
  // 8: a null sink drops the kit's traces (the default).
  virtual void setTraceSink(UsbTraceSink sink, void* context) = 0;
};

}  // namespace usbkit
