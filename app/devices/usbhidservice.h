// The HID service of the "Plugins" folder as the host holds it: the class
// "USB Support", asked for its statics interface, which hands out the HID
// manager that families ask the host for ('UHIM'). The host itself calls
// only the manager's request slots: its main loop asks for the USB change
// watch ('UHCW') and services it when its descriptor polls readable.
//
// The host declares none of these itself: it takes the plug-in's own
// declarations of what crosses between them, so that both sides call the
// same types.
#pragma once

#include <cstdint>

#include "hidservice/usbhidinterfaces.h"

namespace Gearbay {

using DevWatch::kUsbSupportClassId;
using DevWatch::UsbHidChangeWatchInterface;
using DevWatch::UsbHidManagerInterface;
using DevWatch::UsbHidStaticsInterface;

// Asked of the HID manager with an InterfaceRequest: its USB change watch.
constexpr uint32_t kUsbHidChangeWatchCode = DevWatch::kCodeChangeWatch;

}  // namespace Gearbay
