// The USB kit: the USB transport under the device SDK (enumeration by device
// filter text, instance and container ids, descriptors, control and bulk
// transfers, hotplug), HMAC-SHA256 for device unlocking, over libusb-1.0.
#pragma once

#include "usbkit/interfaces.h"
#include "usbkit/records.h"
#include "usbkit/status.h"

#define USBKIT_EXPORT extern "C" __attribute__((visibility("default")))

// The process-wide kit, made on first use; never null.
USBKIT_EXPORT usbkit::UsbKitInterface* UsbKitGet();
