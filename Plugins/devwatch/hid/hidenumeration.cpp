/*
 * Turns hidapi's linked device list into records that own their texts. A null list is sorted by
 * hidapi's error text into an empty result or nullopt, so callers can tell an empty bus from a
 * failed query.
 */
#include "devwatch/hid/hidenumeration.h"

#include <hidapi/hidapi.h>

#include <cwchar>

#include "devwatch/hid/hidtext.h"

namespace DevWatch {
namespace {

// hidraw's texts for an enumeration that found nothing.
bool reportsNoneFound(const wchar_t* error) {
  return error && (std::wcscmp(error, L"No HID devices with requested VID/PID found in the system.") == 0 ||
                   std::wcscmp(error, L"No HID devices found in the system.") == 0);
}

}  // namespace

std::optional<std::vector<HidDeviceRecord>> enumerateHidDevices(uint16_t vendorId, uint16_t productId) {
  hid_device_info* devices = hid_enumerate(vendorId, productId);
  if (!devices) {
    // The error text must be read before another hidapi call can replace it. A null or differing
    // text counts as a failure.
    if (reportsNoneFound(hid_error(nullptr)))
      return std::vector<HidDeviceRecord>{};
    return std::nullopt;
  }
  std::vector<HidDeviceRecord> records;
  for (const hid_device_info* device = devices; device; device = device->next) {
    HidDeviceRecord record;
    record.vendorId = device->vendor_id;
    record.productId = device->product_id;
    record.serialNumber = utf8FromWide(device->serial_number);
    record.path = device->path ? device->path : "";
    records.push_back(std::move(record));
  }
  // The records hold copies of the texts, so they outlive the list.
  hid_free_enumeration(devices);
  return records;
}

}  // namespace DevWatch
