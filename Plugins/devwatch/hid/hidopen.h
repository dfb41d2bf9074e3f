// Opening a HID device by its id.
#pragma once

#include "hidservice/usbhidinterfaces.h"

namespace DevWatch {

class HidApiDevice;

// Finds the first device of the id's vendor and product id whose serial
// number equals the id's (a null serial number matches only a device that
// reports none) and opens it by its path. Answers kHidOk with *out set, or
// kHidDeviceFailed with *out null when there is no such device or it does
// not open. The id must not be null.
int32_t openHidDevice(const HidDeviceId& id, HidApiDevice** out);

}  // namespace DevWatch
