// Where a HID device's report descriptor comes from.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

typedef struct hid_device_ hid_device;

namespace DevWatch {

// The report descriptor of an open device, or nothing when it cannot be had:
// from hidapi where the library offers it, else, for a hidraw node, from the
// kernel's copy of the device that node belongs to (checked by its USB ids).
std::vector<uint8_t> readReportDescriptor(hid_device* handle, const std::string& path);

// The kernel's copy for the hidraw node path ("/dev/hidrawN"), read under
// hidrawClass (the kernel's "/sys/class/hidraw"): nothing unless the node
// belongs to the device with these USB ids, or when it cannot be read whole.
std::vector<uint8_t> kernelReportDescriptor(const std::string& hidrawClass, const std::string& path,
                                            uint16_t vendorId, uint16_t productId);

}  // namespace DevWatch
