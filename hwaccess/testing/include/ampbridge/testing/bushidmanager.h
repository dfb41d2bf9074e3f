// A HID manager over the simulated bus's hidapi: what the HID service hands
// a family, reduced to what the family's source calls. The test tells the
// observer of arrivals and removals itself, as the service would on its
// main thread.
#pragma once

#include <hidapi/hidapi.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "hidservice/usbhidinterfaces.h"

// Wraps an already open hidapi handle and has no destructor that closes it;
// BusHidManager::closeDevice() closes the handle and deletes the object.
class BusHidDevice final : public DevWatch::UsbHidDeviceInterface {
public:
  explicit BusHidDevice(hid_device* handle) : handle_(handle) {}
  hid_device* handle() const { return handle_; }

  void getManufacturer(DevWatch::HidTextBuffer* text) override { copy(text, hid_get_manufacturer_string); }
  void getProduct(DevWatch::HidTextBuffer* text) override { copy(text, hid_get_product_string); }
  void getSerialNumber(DevWatch::HidTextBuffer* text) override { copy(text, hid_get_serial_number_string); }
  // The device info is asked for again on each call, and 0 is returned when hidapi has none.
  int32_t getVendorId() override { return info() != nullptr ? info()->vendor_id : 0; }
  int32_t getProductId() override { return info() != nullptr ? info()->product_id : 0; }
  int32_t write(const uint8_t* data, int32_t length) override { return hid_write(handle_, data, size_t(length)); }
  int32_t read(uint8_t* buffer, int32_t length, int32_t timeout) override {
    return hid_read_timeout(handle_, buffer, size_t(length), timeout);
  }

private:
  hid_device_info* info() { return hid_get_device_info(handle_); }
  // A failed getter gives an empty string. Each wide character is cut to one char, which keeps
  // ASCII text intact. Longer text is truncated to fit: a buffer of size 8 gets at most 7
  // characters and the terminator.
  void copy(DevWatch::HidTextBuffer* text, int (*get)(hid_device*, wchar_t*, size_t)) {
    wchar_t wide[256] = {};
    std::string narrow;
    // Asking for 255 leaves the last element of the zeroed array untouched, so the loop below
    // finds an end.
    if (get(handle_, wide, 255) == 0) {
      for (const wchar_t* c = wide; *c != 0; ++c) narrow.push_back(char(*c));
    }
    if (text->size <= 0) return;
    size_t n = std::min(narrow.size(), size_t(text->size - 1));
    std::memcpy(text->data, narrow.data(), n);
    text->data[n] = 0;
  }

  hid_device* handle_;
};

// The counters, observer and filter are public so that a test can read them. The release calls
// free nothing; whoever created the manager keeps owning it.
class BusHidManager final : public DevWatch::UsbHidManagerInterface {
public:
  void setValue(DevWatch::ValueRequest*) override {}
  void getValue(DevWatch::ValueRequest*) override {}
  uint32_t release() override { return 0; }
  int32_t init() override {
    inits++;
    return hid_init() == 0 ? 0 : DevWatch::kHidDeviceFailed;
  }
  int32_t exit() override {
    exits++;
    return 0;
  }
  // There is one observer slot, so a second call replaces the first observer.
  int32_t addObserver(DevWatch::UsbHidObserverInterface* added, DevWatch::HidDeviceFilter given) override {
    observer = added;
    filter = given;
    return 0;
  }
  int32_t removeObserver(DevWatch::UsbHidObserverInterface* removed) override {
    if (observer != removed) return DevWatch::kHidObserverNotRegistered;
    observer = nullptr;
    return 0;
  }
  int32_t openDevice(DevWatch::UsbHidDeviceInterface** out, const DevWatch::HidDeviceId* id) override {
    *out = nullptr;
    // A null serial counts as empty and so matches a device that reports no serial.
    std::string wanted = id->serialNumber != nullptr ? id->serialNumber : "";
    hid_device* handle = nullptr;
    hid_device_info* list = hid_enumerate(id->vendorId, id->productId);
    for (hid_device_info* at = list; at != nullptr && handle == nullptr; at = at->next) {
      std::string serial;
      for (const wchar_t* c = at->serial_number; c != nullptr && *c != 0; ++c) serial.push_back(char(*c));
      // A match that fails to open leaves handle null, so the loop tries the next one.
      if (serial == wanted) handle = hid_open_path(at->path);
    }
    // Freed after the loop because at->path belongs to this list.
    hid_free_enumeration(list);
    if (handle == nullptr) return DevWatch::kHidDeviceFailed;
    *out = new BusHidDevice(handle);
    open++;
    return 0;
  }
  int32_t closeDevice(DevWatch::UsbHidDeviceInterface* device) override {
    auto* bus = static_cast<BusHidDevice*>(device);
    if (bus == nullptr) return DevWatch::kHidMissingArgument;
    hid_close(bus->handle());
    delete bus;
    // Drops back to 0 once each successful openDevice() has been matched by a close.
    open--;
    return 0;
  }
  uint32_t releaseObject() override { return 0; }

  // What the service tells the observer.
  void arrived(uint16_t productId, const char* serial) {
    // The id lives on the stack, so the pointer is good just during the call. An observer must be
    // registered first, as it is used without a null check; the stored filter is not consulted.
    DevWatch::HidDeviceId id{0x1ED8, productId, serial};
    observer->deviceAdded(&id);
  }
  void left(uint16_t productId, const char* serial) {
    DevWatch::HidDeviceId id{0x1ED8, productId, serial};
    observer->deviceRemoved(&id);
  }

  DevWatch::UsbHidObserverInterface* observer = nullptr;
  DevWatch::HidDeviceFilter filter{nullptr, 0};
  int inits = 0;
  int exits = 0;
  int open = 0;
};
