/*
 * Looks a device up by vendor, product and serial number, opens its path and wraps the handle in a
 * HidApiDevice that knows the output report lengths from the descriptor. From then on the wrapper
 * owns the handle.
 */
#include "devwatch/hid/hidopen.h"

#include <hidapi/hidapi.h>

#include <new>
#include <string>
#include <vector>

#include "devwatch/hid/hidapidevice.h"
#include "devwatch/hid/hiddescriptorreader.h"
#include "devwatch/hid/hidtext.h"

namespace DevWatch {

int32_t openHidDevice(const HidDeviceId& id, HidApiDevice** out) {
  *out = nullptr;
  // A null serial number becomes the empty text here and is compared as such.
  const std::wstring serial = wideFromUtf8(id.serialNumber);
  std::string path;
  bool found = false;
  hid_device_info* devices = hid_enumerate(id.vendorId, id.productId);
  for (const hid_device_info* device = devices; device; device = device->next) {
    if (device->vendor_id == id.vendorId && device->product_id == id.productId && device->serial_number &&
        serial == device->serial_number) {
      // Copied because the list is freed before the path is opened.
      path = device->path ? device->path : "";
      found = true;
      break;
    }
  }
  hid_free_enumeration(devices);
  if (!found)
    return kHidDeviceFailed;
  hid_device* handle = hid_open_path(path.c_str());
  if (!handle)
    return kHidDeviceFailed;
  const std::vector<uint8_t> descriptor = readReportDescriptor(handle, path);
  *out = new (std::nothrow) HidApiDevice(handle, OutputReportSizes::parse(descriptor.data(), descriptor.size()));
  // No wrapper took the handle over, so it has to be closed here.
  if (!*out) {
    hid_close(handle);
    return kHidDeviceFailed;
  }
  return kHidOk;
}

}  // namespace DevWatch
