/*
 * Implements the kit's entry object: callers get it from UsbKitGet and use it to parse filters,
 * list and open devices, watch hotplug and do small GUID and HMAC jobs. Listing and hotplug first
 * turn the filter's interface GUID into a USB interface class and only then touch libusb. Opening
 * goes the other way, from a path string back to a device on the bus. What these three share is
 * one libusb context, made when first asked for. Failures come back as a Status, with details sent
 * to the trace sink.
 */
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "devicehandle.h"
#include "devicelist.h"
#include "filterparser.h"
#include "guidtext.h"
#include "hotplugmonitor.h"
#include "identity.h"
#include "interfaceclasstable.h"
#include "kittrace.h"
#include "statusmap.h"
#include "usbcontext.h"
#include "usbdevice.h"
#include "usbkit/usbkit.h"

namespace usbkit {

namespace {

class UsbKit final : public UsbKitInterface {
 public:
  Status parseFilter(const char* text, size_t length, DeviceFilter* filter) override {
    // Null text is accepted only with length 0, and is then parsed as empty text.
    if (text == nullptr && length != 0) {
      return kInvalidParameter;
    }
    return parseDeviceFilter(std::string_view(text == nullptr ? "" : text, length), filter);
  }

  Status interfaceClassOf(const Guid& interfaceGuid, InterfaceClass* interfaceClass) override {
    if (interfaceClass == nullptr) {
      return kInvalidParameter;
    }
    return lookupInterfaceClass(interfaceGuid, interfaceClass);
  }

  Status enumerate(const DeviceFilter& filter, UsbDeviceListInterface** list) override;
  Status openDevice(const char* devicePath, UsbDeviceInterface** device) override;

  Status createHotplugMonitor(const DeviceFilter& filter, UsbHotplugListener* listener,
                              UsbHotplugMonitorInterface** monitor) override {
    if (listener == nullptr || monitor == nullptr) {
      return kInvalidParameter;
    }
    InterfaceClass interfaceClass;
    // Checked before context() is called, so a filter without a usable class is refused without
    // starting libusb. On these early returns *monitor is left untouched.
    const Status status = classOfFilter(filter, "usbkit::CreateHotplugMonitor", &interfaceClass);
    if (status != kOk) {
      return status;
    }
    HotplugMonitor* made = nullptr;
    const Status created = HotplugMonitor::create(context(), filter, interfaceClass, listener, &made);
    *monitor = made;
    return created;
  }

  Status hmacSha256(const uint8_t* key, size_t keyLength, const uint8_t* data, size_t dataLength,
                    uint8_t digest[32]) override {
    // HMAC takes the key length as an int, so a longer key is refused here rather than narrowed by
    // the cast below.
    if ((key == nullptr && keyLength != 0) || (data == nullptr && dataLength != 0) || digest == nullptr ||
        keyLength > static_cast<size_t>(std::numeric_limits<int>::max())) {
      return kInvalidParameter;
    }
    // Gives HMAC a non-null pointer when an empty key or empty data is passed as null. The length
    // is 0 then, so this byte is not read.
    static const uint8_t kEmpty = 0;
    unsigned int length = 0;
    if (HMAC(EVP_sha256(), key != nullptr ? key : &kEmpty, static_cast<int>(keyLength),
             data != nullptr ? data : &kEmpty, dataLength, digest, &length) == nullptr ||
        length != 32) {
      kitTrace(kTraceError, "usbkit::HmacSha256", "HMAC computation failed");
      return kFailed;
    }
    return kOk;
  }

  void guidToText(const Guid& guid, char text[kGuidTextLength + 1]) override {
    // The copy below takes a fixed kGuidTextLength + 1 bytes, so it relies on guidText returning
    // exactly kGuidTextLength characters; the extra byte is the terminating null.
    const std::string formatted = guidText(guid);
    std::memcpy(text, formatted.c_str(), kGuidTextLength + 1);
  }

  Status guidFromText(const char* text, size_t length, Guid* guid) override {
    if (text == nullptr || guid == nullptr) {
      return kInvalidParameter;
    }
    return parseGuidText(std::string_view(text, length), guid);
  }

  void setTraceSink(UsbTraceSink sink, void* context) override { setKitTraceSink(sink, context); }

 private:
  UsbContext& context() {
    // Made on first need, so a program that never touches USB never starts
    // libusb. Never destroyed: devices and monitors held by other static
    // objects may be released after it would have ended; only its event
    // thread is stopped when the program exits.
    static UsbContext* const usbContext = new UsbContext;
    // Initialised after usbContext, which it refers to, and destroyed at exit, when it stops the
    // event thread but leaves the context in place.
    static const EventThreadStopAtExit stopAtExit(*usbContext);
    return *usbContext;
  }

  Status classOfFilter(const DeviceFilter& filter, std::string_view function, InterfaceClass* interfaceClass);
};

// Returns kInvalidParameter for a malformed filter and kNotSupported for an unknown GUID. Callers
// depend on the difference: enumerate turns kNotSupported into an empty list, while
// createHotplugMonitor hands it back as a failure.
Status UsbKit::classOfFilter(const DeviceFilter& filter, std::string_view function, InterfaceClass* interfaceClass) {
  if (!filter.hasInterfaceGuid) {
    kitTrace(kTraceError, function, "the filter names no interface GUID");
    return kInvalidParameter;
  }
  if (filter.idCount > DeviceFilter::kMaxIds) {
    return kInvalidParameter;
  }
  const Status status = lookupInterfaceClass(filter.interfaceGuid, interfaceClass);
  if (status != kOk) {
    kitTrace(kTraceWarning, function, "no USB interface class is known for {}", guidText(filter.interfaceGuid));
  }
  return status;
}

Status UsbKit::enumerate(const DeviceFilter& filter, UsbDeviceListInterface** list) {
  constexpr std::string_view kFunction = "usbkit::EnumerateUsbDevices";
  if (list == nullptr) {
    return kInvalidParameter;
  }
  *list = nullptr;
  InterfaceClass interfaceClass;
  const Status classStatus = classOfFilter(filter, kFunction, &interfaceClass);
  if (classStatus == kNotSupported) {
    // No device can carry a class the kit does not know: nothing is present.
    *list = new DeviceList({});
    return kOk;
  }
  if (classStatus != kOk) {
    return classStatus;
  }
  std::vector<UsbInstanceId> entries;
  // The outer context() is the kit's wrapper, the inner one its libusb pointer, null when
  // libusb_init failed. It must not be passed on as null, which libusb reads as its default
  // context.
  if (context().context() == nullptr) {
    kitTrace(kTraceInfo, kFunction, "no USB access on this machine: no devices");
    *list = new DeviceList({});
    return kOk;
  }
  libusb_device** devices = nullptr;
  const ssize_t count = libusb_get_device_list(context().context(), &devices);
  // A negative count is an error code and no list was allocated, so there is nothing to free on
  // this path.
  if (count < 0) {
    kitTrace(kTraceError, kFunction, "get_device_list failed: {}", libusb_error_name(static_cast<int>(count)));
    return statusFromLibusbError(static_cast<int>(count));
  }
  for (ssize_t i = 0; i < count; ++i) {
    // Entries stand for interfaces, not devices: a device with two matching interfaces adds two,
    // and one with none adds nothing.
    for (const UsbInstanceId& identity : matchingInterfaces(devices[i], filter, interfaceClass)) {
      entries.push_back(identity);
    }
  }
  libusb_free_device_list(devices, 1);
  if (entries.empty()) {
    kitTrace(kTraceInfo, kFunction, "{} USB devices on the bus, none with an interface of {}", count,
             guidText(filter.interfaceGuid));
  }
  *list = new DeviceList(std::move(entries));
  return kOk;
}

Status UsbKit::openDevice(const char* devicePath, UsbDeviceInterface** device) {
  constexpr std::string_view kFunction = "usbkit::OpenUsbDevice";
  if (devicePath == nullptr || device == nullptr) {
    return kInvalidParameter;
  }
  *device = nullptr;
  PortPath wanted;
  // For example, "usb:1-2.3:0" means bus 1, port 2 of the root hub, port 3 of the hub behind it,
  // interface 0.
  if (!parseDevicePath(devicePath, &wanted)) {
    kitTrace(kTraceError, kFunction, "not a device path: {}", devicePath);
    return kInvalidParameter;
  }
  if (context().context() == nullptr) {
    return kDeviceGone;
  }
  libusb_device** devices = nullptr;
  const ssize_t count = libusb_get_device_list(context().context(), &devices);
  if (count < 0) {
    return statusFromLibusbError(static_cast<int>(count));
  }
  libusb_device* found = nullptr;
  for (ssize_t i = 0; i < count && found == nullptr; ++i) {
    PortPath path;
    if (portPathOf(devices[i], &path) && path.sameDevice(wanted)) {
      found = devices[i];
    }
  }
  // Stays kDeviceGone when the device is absent or has no identity. All branches then leave
  // through the one exit that frees the list.
  Status status = kDeviceGone;
  UsbInstanceId identity;
  if (found == nullptr) {
    kitTrace(kTraceError, kFunction, "{} is not present", devicePath);
  } else if (!identityOf(found, wanted.interfaceNumber, &identity)) {
    kitTrace(kTraceError, kFunction, "{}: no device descriptor", devicePath);
  } else {
    libusb_device_handle* handle = nullptr;
    const int result = libusb_open(found, &handle);
    if (result != LIBUSB_SUCCESS) {
      kitTrace(kTraceError, kFunction, "{}: {}", devicePath, libusb_error_name(result));
      status = statusFromLibusbError(result);
    } else {
      *device = new UsbDevice(std::make_shared<DeviceHandle>(context(), handle, identity), found);
      status = kOk;
    }
  }
  // Must come after the UsbDevice is built: found is borrowed from this list, and the 1 drops the
  // list's reference on each device. UsbDevice has taken its own reference by then.
  libusb_free_device_list(devices, 1);
  return status;
}

}  // namespace

}  // namespace usbkit

USBKIT_EXPORT usbkit::UsbKitInterface* UsbKitGet() {
  // Built on the first call, which C++ makes thread-safe, and shared by all callers; they must not
  // delete it.
  static usbkit::UsbKit kit;
  return &kit;
}
