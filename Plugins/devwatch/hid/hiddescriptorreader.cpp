#include "devwatch/hid/hiddescriptorreader.h"

#include <dlfcn.h>
#include <hidapi/hidapi.h>

#include <cstdio>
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
  const int number = hidrawNumber(path);
  const hid_device_info* opened = hid_get_device_info(handle);
  if (number < 0 || opened == nullptr) return {};
  const std::string device = "/sys/class/hidraw/hidraw" + std::to_string(number) + "/device/";
  // Only the descriptor of the device that was opened: the node's HID_ID
  // names its bus, vendor and product.
  char expected[32];
  std::snprintf(expected, sizeof expected, ":%08X:%08X\n", unsigned(opened->vendor_id), unsigned(opened->product_id));
  const std::string uevent = readSmallFile(device + "uevent");
  const size_t id = uevent.find("HID_ID=");
  if (id == std::string::npos || uevent.compare(id + 11, 19, expected) != 0) return {};
  const std::string bytes = readSmallFile(device + "report_descriptor");
  if (bytes.size() > kMaxDescriptor) return {};
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

}  // namespace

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
