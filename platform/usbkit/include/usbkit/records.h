// Records that cross the USB kit's interface. Layouts are fixed: 64-bit,
// little-endian, natural alignment. Texts are UTF-8 and NUL-terminated.
#pragma once

#include <cstddef>
#include <cstdint>

#include "usbkit/guid.h"

namespace usbkit {

// A USB interface class as the device's interface descriptor gives it.
// kAnyProtocol matches every protocol of the class and subclass.
struct InterfaceClass {
  static constexpr int16_t kAnyProtocol = -1;
  uint8_t interfaceClass = 0;
  uint8_t interfaceSubClass = 0;
  int16_t interfaceProtocol = 0;
};
static_assert(sizeof(InterfaceClass) == 4);

struct UsbIdPair {
  uint16_t vendorId = 0;
  uint16_t productId = 0;
};
static_assert(sizeof(UsbIdPair) == 4);

// A parsed device filter text: lines "GUID={...}" (at most one) and
// "VID=0x....,PID=0x....", each ended by a line feed. An empty id list lets
// every device of the interface class pass.
struct DeviceFilter {
  static constexpr uint32_t kMaxIds = 128;
  bool hasInterfaceGuid = false;
  Guid interfaceGuid;
  uint32_t idCount = 0;
  UsbIdPair ids[kMaxIds] = {};
};
static_assert(offsetof(DeviceFilter, interfaceGuid) == 4);
static_assert(offsetof(DeviceFilter, idCount) == 20);
static_assert(offsetof(DeviceFilter, ids) == 24);
static_assert(sizeof(DeviceFilter) == 24 + 4 * DeviceFilter::kMaxIds);

// What the kit knows of one device interface found by an enumeration: where
// it is, what it is, and which physical device it belongs to. The container
// id derives from the USB port path (bus and port numbers), so every
// interface of one physical device has the same one, and a device keeps it
// when it re-enumerates on the same port (for example after a mode switch).
// Numbers absent from the device are -1.
struct UsbInstanceId {
  char devicePath[128] = {};   // opens the device with UsbKitInterface::openDevice
  char instanceId[128] = {};   // "USB\VID_xxxx&PID_xxxx&MI_xx\<bus>-<ports>"
  Guid containerId;            // null when the port path is unknown
  int32_t vendorId = -1;
  int32_t productId = -1;
  int32_t bcdDevice = -1;
  int32_t interfaceNumber = -1;
  uint8_t busNumber = 0;
  uint8_t portCount = 0;        // entries used in portNumbers
  uint8_t portNumbers[7] = {};  // from the root hub down
  uint8_t reserved = 0;
};
static_assert(offsetof(UsbInstanceId, instanceId) == 128);
static_assert(offsetof(UsbInstanceId, containerId) == 256);
static_assert(offsetof(UsbInstanceId, vendorId) == 272);
static_assert(offsetof(UsbInstanceId, interfaceNumber) == 284);
static_assert(offsetof(UsbInstanceId, busNumber) == 288);
static_assert(sizeof(UsbInstanceId) == 300);

// The eight bytes of a control request's setup stage.
struct UsbSetupPacket {
  uint8_t bmRequestType = 0;
  uint8_t bRequest = 0;
  uint16_t wValue = 0;
  uint16_t wIndex = 0;
  uint16_t wLength = 0;
};
static_assert(sizeof(UsbSetupPacket) == 8);

// Connection speeds as the kit reports them.
enum class UsbSpeed : int32_t {
  kUnknown = 0,
  kLow = 1,
  kFull = 2,
  kHigh = 3,
  kSuper = 4,
};

}  // namespace usbkit
