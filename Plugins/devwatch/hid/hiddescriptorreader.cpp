#include "devwatch/hid/hiddescriptorreader.h"

#include <dlfcn.h>
#include <hidapi/hidapi.h>

#include <cstdio>
#include <cstring>
#include <fstream>

namespace DevWatch {

namespace {

// What a descriptor can hold at most, as the kernel and hidapi bound it.
constexpr size_t kMaxDescriptor = 4096;

using GetReportDescriptor = int (*)(hid_device*, unsigned char*, size_t);

// hidapi offers the descriptor from its version 0.14 on; the library this
// plug-in is bound to is asked by name, so an older one still loads.
GetReportDescriptor hidapiDescriptorReader() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&hid_write), &info) == 0 || info.dli_fname == nullptr) return nullptr;
  void* library = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
  if (library == nullptr) return nullptr;
  auto reader = reinterpret_cast<GetReportDescriptor>(dlsym(library, "hid_get_report_descriptor"));
  // The library stays loaded: this plug-in links it.
  dlclose(library);
  return reader;
}

std::string readSmallFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return {};
  std::string bytes;
  bytes.resize(kMaxDescriptor + 1);
  file.read(bytes.data(), std::streamsize(bytes.size()));
  bytes.resize(size_t(file.gcount()));
  return bytes;
}

// The node's number of a path "/dev/hidrawN", or -1.
int hidrawNumber(const std::string& path) {
  constexpr const char* kPrefix = "/dev/hidraw";
  if (path.rfind(kPrefix, 0) != 0 || path.size() == 11 || path.size() > 16) return -1;
  int number = 0;
  for (size_t i = 11; i < path.size(); ++i) {
    if (path[i] < '0' || path[i] > '9') return -1;
    number = number * 10 + (path[i] - '0');
  }
  return number;
}

std::vector<uint8_t> kernelDescriptor(hid_device* handle, const std::string& path) {
  const hid_device_info* opened = hid_get_device_info(handle);
  if (opened == nullptr) return {};
  return kernelReportDescriptor("/sys/class/hidraw", path, opened->vendor_id, opened->product_id);
}

}  // namespace

std::vector<uint8_t> kernelReportDescriptor(const std::string& hidrawClass, const std::string& path,
                                            uint16_t vendorId, uint16_t productId) {
  const int number = hidrawNumber(path);
  if (number < 0) return {};
  const std::string device = hidrawClass + "/hidraw" + std::to_string(number) + "/device/";
  // Only the descriptor of the device that was opened: the node's HID_ID
  // line names its bus, vendor and product.
  char expected[32];
  std::snprintf(expected, sizeof expected, ":%08X:%08X\n", unsigned(vendorId), unsigned(productId));
  const std::string uevent = "\n" + readSmallFile(device + "uevent");
  const size_t id = uevent.find("\nHID_ID=");
  // "\nHID_ID=" and the bus's four digits, then the ids as expected.
  constexpr size_t kIdsAt = 12;
  const size_t idsLength = std::strlen(expected);
  if (id == std::string::npos || uevent.size() - id < kIdsAt + idsLength ||
      uevent.compare(id + kIdsAt, idsLength, expected) != 0)
    return {};
  const std::string bytes = readSmallFile(device + "report_descriptor");
  if (bytes.size() > kMaxDescriptor) return {};
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

std::vector<uint8_t> readReportDescriptor(hid_device* handle, const std::string& path) {
  if (GetReportDescriptor reader = hidapiDescriptorReader()) {
    std::vector<uint8_t> descriptor(kMaxDescriptor);
    const int length = reader(handle, descriptor.data(), descriptor.size());
    if (length <= 0) return {};
    descriptor.resize(size_t(length));
    return descriptor;
  }
  return kernelDescriptor(handle, path);
}

}  // namespace DevWatch
