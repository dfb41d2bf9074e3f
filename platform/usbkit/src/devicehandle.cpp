/*
 * Takes over an open libusb handle and closes it while its use of the event thread is still held.
 */
#include "devicehandle.h"

namespace usbkit {

DeviceHandle::DeviceHandle(UsbContext& context, libusb_device_handle* handle, const UsbInstanceId& identity)
    : context_(context), eventThread_(context), handle_(handle), identity_(identity) {}

DeviceHandle::~DeviceHandle() { libusb_close(handle_); }

}  // namespace usbkit
