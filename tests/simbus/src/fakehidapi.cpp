// The hidapi face of the simulated bus: the entry points of Debian's
// libhidapi-hidraw.so.0 with the hidraw back-end's observable behaviour
// (error texts, NULL for an empty enumeration, the report id byte counted
// in what hid_write answers).
#include <hidapi/hidapi.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <optional>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <memory>
#include <string>

#include "bus.h"

// Answers hidapi's C calls from the devices held by the Bus singleton. Opening a path pairs the
// shared device with a fresh SimHandle and registers that SimHandle with the device;
// hid_read_timeout then takes reports from its input queue. hid_write records the report, runs the
// device's responder with the mutex released and schedules the replies, which a later or waiting
// read picks up. Device and bus state is touched under the bus mutex. Failures with no handle to
// carry them go to one global text, the others to the handle's own text, and hid_error reads both.
struct hid_device_ {
  std::shared_ptr<SimBus::SimDevice> device;
  std::shared_ptr<SimBus::SimHandle> received = std::make_shared<SimBus::SimHandle>();
  std::wstring error;
  // Built on the first hid_get_device_info and owned by the handle: hid_close frees it, so callers
  // must not.
  hid_device_info* info = nullptr;
  // Only hid_read looks at this; hid_read_timeout goes by its argument alone.
  bool nonblocking = false;
};

namespace {

using SimBus::Bus;

// hidapi keeps one global error text; so do we (guarded by the bus mutex).
std::wstring& globalError() {
  static std::wstring text;
  return text;
}

// Turns each byte into one wide character without decoding, so an ASCII path comes out unchanged
// while a two-byte UTF-8 letter becomes two characters.
std::wstring widen(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// Allocates with malloc because freeInfo releases with free. The extra element carries the
// terminator: "abc" takes four wide characters.
wchar_t* duplicate(const std::wstring& text) {
  auto* copy = static_cast<wchar_t*>(std::malloc((text.size() + 1) * sizeof(wchar_t)));
  std::wmemcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

// Gives every string its own allocation, so that freeInfo can release each member without knowing
// where it came from; calloc leaves the fields not set here at zero.
hid_device_info* makeInfo(const SimBus::DeviceSpec& spec) {
  auto* info = static_cast<hid_device_info*>(std::calloc(1, sizeof(hid_device_info)));
  info->path = strdup(spec.path.c_str());
  info->vendor_id = spec.vendorId;
  info->product_id = spec.productId;
  // hidraw reports a device without a serial number as an empty text.
  info->serial_number = duplicate(spec.serialNumber.value_or(L""));
  info->release_number = spec.releaseNumber;
  info->manufacturer_string = duplicate(spec.manufacturer);
  info->product_string = duplicate(spec.product);
  // The same usage is reported for every device; the spec's report descriptor is not consulted.
  info->usage_page = 0xFF00;
  info->usage = 1;
  info->interface_number = spec.interfaceNumber;
  info->next = nullptr;
  info->bus_type = HID_API_BUS_USB;
  return info;
}

// Serves both a whole enumeration and the single record of a handle, and does nothing for null.
// The link is read before the node that holds it is freed.
void freeInfo(hid_device_info* info) {
  while (info) {
    hid_device_info* next = info->next;
    std::free(info->path);
    std::free(info->serial_number);
    std::free(info->manufacturer_string);
    std::free(info->product_string);
    std::free(info);
    info = next;
  }
}

// A text that does not fit is cut and still counts as success: "hello" into a buffer of 4 gives
// "hel". wcsncpy writes no terminator when the text fills the buffer, hence the explicit one.
int copyText(const std::wstring& text, wchar_t* buffer, size_t maxlen) {
  if (!buffer || maxlen == 0)
    return -1;
  std::wcsncpy(buffer, text.c_str(), maxlen);
  buffer[maxlen - 1] = L'\0';
  return 0;
}

}  // namespace

extern "C" {

int hid_init(void) {
  Bus& bus = Bus::instance();
  std::lock_guard lock(bus.mutex);
  bus.initialised = true;
  // Counts every call, whereas the flag above is not nested: one hid_exit clears it however often
  // hid_init ran.
  ++bus.initCalls;
  globalError().clear();
  return 0;
}

int hid_exit(void) {
  Bus& bus = Bus::instance();
  std::lock_guard lock(bus.mutex);
  bus.initialised = false;
  globalError().clear();
  return 0;
}

// A zero id matches anything, so a vendor id with product id 0 lists all plugged devices of that
// vendor. The caller owns the list and gives it back to hid_free_enumeration.
hid_device_info* hid_enumerate(unsigned short vendor_id, unsigned short product_id) {
  Bus& bus = Bus::instance();
  std::function<void()> hook;
  hid_device_info* root = nullptr;
  {
    std::lock_guard lock(bus.mutex);
    ++bus.enumerations;
    // Copied under the lock and run after its release, so the hook can use the bus itself. The
    // list is complete by then, so what the hook plugs or unplugs does not show in this result.
    hook = bus.enumerateHook;
    // A countdown: a value of 2 makes the next two calls fail, and the hook is not run for those.
    if (bus.failingEnumerations > 0) {
      --bus.failingEnumerations;
      globalError() = L"Couldn't create udev context";
      return nullptr;
    }
    globalError().clear();
    // Points at the link to fill next, first the root and then each node's next, so devices are
    // appended in the bus's order without a special case for the first.
    hid_device_info** tail = &root;
    for (const auto& [handle, device] : bus.devices) {
      if (!device->plugged)
        continue;
      if ((vendor_id == 0 || vendor_id == device->spec.vendorId) &&
          (product_id == 0 || product_id == device->spec.productId)) {
        *tail = makeInfo(device->spec);
        tail = &(*tail)->next;
      }
    }
    if (!root)
      globalError() = (vendor_id == 0 && product_id == 0)
                          ? L"No HID devices found in the system."
                          : L"No HID devices with requested VID/PID found in the system.";
  }
  if (hook)
    hook();
  return root;
}

void hid_free_enumeration(hid_device_info* devs) { freeInfo(devs); }

// A device with failOpen set ends the search and gives the same error text as a path that does not
// exist.
hid_device* hid_open_path(const char* path) {
  Bus& bus = Bus::instance();
  std::lock_guard lock(bus.mutex);
  for (const auto& [handle, device] : bus.devices) {
    if (!device->plugged || device->spec.path != (path ? path : ""))
      continue;
    if (device->failOpen)
      break;
    auto* opened = new hid_device_;
    opened->device = device;
    // The device and the new handle share one SimHandle. Each open adds its own, and hid_close
    // must take out exactly that one and lower openHandles again.
    device->handles.push_back(opened->received);
    ++bus.openHandles;
    globalError().clear();
    return opened;
  }
  globalError() = L"Failed to open a device with path '" + widen(path ? path : "") + L"': No such file or directory";
  return nullptr;
}

// Picks the first plugged device that fits. A null serial number accepts any device; otherwise a
// device without one is compared as an empty text.
hid_device* hid_open(unsigned short vendor_id, unsigned short product_id, const wchar_t* serial_number) {
  // Carried out of the locked block because hid_open_path takes the bus mutex itself. Should the
  // device be unplugged in between, the open fails there.
  std::string path;
  {
    Bus& bus = Bus::instance();
    std::lock_guard lock(bus.mutex);
    for (const auto& [handle, device] : bus.devices) {
      const auto& spec = device->spec;
      if (device->plugged && spec.vendorId == vendor_id && spec.productId == product_id &&
          (!serial_number || spec.serialNumber.value_or(L"") == serial_number)) {
        path = spec.path;
        break;
      }
    }
    if (path.empty()) {
      globalError() = L"Device with requested VID/PID/(SerialNumber) not found";
      return nullptr;
    }
  }
  return hid_open_path(path.c_str());
}

// The checks run in a fixed order: a fault set for this call, then an unplugged or failing device,
// then the report's size. The answer is the number of bytes recorded, which a fault can make
// smaller than the length asked for.
int hid_write(hid_device* dev, const unsigned char* data, size_t length) {
  Bus& bus = Bus::instance();
  SimBus::WriteResponder responder;
  SimBus::Report written(data, data + length);
  {
    std::lock_guard lock(bus.mutex);
    auto& device = *dev->device;
    // Failed calls count too, so a key in writeFaults is the number of the hid_write call on this
    // device, starting from 1.
    const int64_t call = ++device.writes;
    std::optional<size_t> keep;
    if (auto fault = device.writeFaults.find(call); fault != device.writeFaults.end()) {
      // A fault works once. Without a value it fails the write; with one it lets the write through
      // shortened, so a 64-byte report with a value of 10 is recorded as 10 bytes and answers 10.
      keep = fault->second;
      device.writeFaults.erase(fault);
      if (!keep) {
        dev->error = L"Write error: Input/output error";
        return -1;
      }
    }
    if (!device.plugged || device.failWrites) {
      dev->error = L"Write error: Broken pipe";
      return -1;
    }
    if (length > device.spec.outputReportSize) {
      // hidraw refuses a report longer than the device's output report.
      dev->error = L"Write error: Invalid argument";
      return -1;
    }
    if (device.refuseShortWrites && length < device.spec.outputReportSize) {
      // The device stalls an output report shorter than its own.
      dev->error = L"Write error: Broken pipe";
      return -1;
    }
    // Cut only after the size checks, which therefore judge the length the caller passed and not
    // the shortened one.
    if (keep && *keep < written.size())
      written.resize(*keep);
    device.written.push_back(written);
    responder = device.responder;
    // This write still succeeds, but reads fail from here on. The notification gets a reader
    // blocked in hid_read_timeout to test failReads again.
    if (call == device.failReadsFromWrite) {
      device.failReads = true;
      bus.changed.notify_all();
    }
  }
  if (responder) {
    // Outside the lock: a responder may call back into the bus.
    auto replies = responder(written);
    std::lock_guard lock(bus.mutex);
    auto& device = *dev->device;
    // The device may have been unplugged while the responder ran without the lock; its replies are
    // then dropped and the write still reports its bytes.
    if (device.plugged) {
      // One reading of the clock serves all replies, so they share a due time: at 100 with a
      // latency of 5, each is due at 105.
      const int64_t now = bus.nowLocked();
      for (auto& reply : replies)
        device.schedule(now + device.replyLatencyMs, std::move(reply));
      device.deliverDue(now);
      bus.changed.notify_all();
    }
  }
  return static_cast<int>(written.size());
}

// A negative time-out waits without limit, 0 only polls and a positive one waits that many
// milliseconds. Running out of time answers 0, not an error.
int hid_read_timeout(hid_device* dev, unsigned char* data, size_t length, int milliseconds) {
  Bus& bus = Bus::instance();
  std::unique_lock lock(bus.mutex);
  auto& device = *dev->device;
  auto& input = dev->received->input;
  device.lastReadTimeout = milliseconds;
  // Reads are numbered from 1, failed ones included. erase both tests for a fault on this number
  // and uses it up.
  if (device.readFaults.erase(++device.reads) > 0) {
    dev->error = L"Read error: Input/output error";
    return -1;
  }
  const int64_t deadline = bus.nowLocked() + std::max(milliseconds, 0);
  for (;;) {
    // Due reports are moved before the queue is tested, so even a poll with time-out 0 finds a
    // report that falls due right now.
    device.deliverDue(bus.nowLocked());
    // Tested before the queue, so reports already received are no longer handed out once the
    // device is gone.
    if (!device.plugged || device.failReads) {
      dev->error = L"Read error: No such device";
      return -1;
    }
    if (!input.empty())
      break;
    const int64_t now = bus.nowLocked();
    if (milliseconds == 0 || (milliseconds > 0 && now >= deadline))
      return 0;
    const std::optional<int64_t> due = Bus::nextDue(device);
    // With a deadline of 150, a report due at 120 moves the clock to 120 and the next pass looks
    // for it; one due at 200 moves it to 150 and the next pass answers 0. With no limit and
    // nothing due, only a notification helps.
    if (bus.virtualClock) {
      // Waiting takes virtual time at once: to the next report or to the time-out.
      if (due && (milliseconds < 0 || *due <= deadline))
        bus.advanceLocked(*due);
      else if (milliseconds > 0)
        bus.advanceLocked(deadline);
      else
        bus.changed.wait(lock);
      continue;
    }
    int64_t wakeMs = milliseconds < 0 ? INT64_MAX : deadline;
    if (due)
      wakeMs = std::min(wakeMs, *due);
    // INT64_MAX stands for no limit and needs the plain wait: as milliseconds it would overflow
    // when converted to the steady clock's finer unit.
    if (wakeMs == INT64_MAX)
      bus.changed.wait(lock);
    else  // the bus clock counts whole milliseconds of the steady clock
      bus.changed.wait_until(lock, std::chrono::steady_clock::time_point(std::chrono::milliseconds(wakeMs)));
  }
  SimBus::Report report = std::move(input.front());
  input.pop_front();
  // The report has left the queue, so what does not fit is lost: a 64-byte report read into 16
  // bytes answers 16 and the next read starts with the next report.
  const size_t count = std::min(length, report.size());
  if (count > 0)  // an empty report has no bytes to copy from
    std::memcpy(data, report.data(), count);
  return static_cast<int>(count);
}

int hid_read(hid_device* dev, unsigned char* data, size_t length) {
  return hid_read_timeout(dev, data, length, dev->nonblocking ? 0 : -1);
}

int hid_set_nonblocking(hid_device* dev, int nonblock) {
  dev->nonblocking = nonblock != 0;
  return 0;
}

int hid_send_feature_report(hid_device* dev, const unsigned char*, size_t) {
  dev->error = L"Feature reports are not simulated";
  return -1;
}

int hid_get_feature_report(hid_device* dev, unsigned char*, size_t) {
  dev->error = L"Feature reports are not simulated";
  return -1;
}

int hid_get_input_report(hid_device* dev, unsigned char*, size_t) {
  dev->error = L"Input reports on request are not simulated";
  return -1;
}

void hid_close(hid_device* dev) {
  if (!dev)
    return;
  {
    Bus& bus = Bus::instance();
    std::lock_guard lock(bus.mutex);
    --bus.openHandles;
    auto& handles = dev->device->handles;
    // Compares shared pointers, so other handles open on the same device keep their queues.
    handles.erase(std::remove(handles.begin(), handles.end(), dev->received), handles.end());
  }
  freeInfo(dev->info);
  delete dev;
}

// The record is built once and kept, and the pointer stays good until hid_close. dropInfo is
// tested first, so it also withholds a record built earlier.
hid_device_info* hid_get_device_info(hid_device* dev) {
  Bus& bus = Bus::instance();
  std::lock_guard lock(bus.mutex);
  if (dev->device->dropInfo) {
    dev->error = L"Failed to get device info";
    return nullptr;
  }
  if (!dev->info)
    dev->info = makeInfo(dev->device->spec);
  return dev->info;
}

// On a null record hid_get_device_info has already set the handle's error text, so this getter and
// the two below only pass on -1.
int hid_get_manufacturer_string(hid_device* dev, wchar_t* string, size_t maxlen) {
  hid_device_info* info = hid_get_device_info(dev);
  return info ? copyText(info->manufacturer_string, string, maxlen) : -1;
}

int hid_get_product_string(hid_device* dev, wchar_t* string, size_t maxlen) {
  hid_device_info* info = hid_get_device_info(dev);
  return info ? copyText(info->product_string, string, maxlen) : -1;
}

int hid_get_serial_number_string(hid_device* dev, wchar_t* string, size_t maxlen) {
  hid_device_info* info = hid_get_device_info(dev);
  return info ? copyText(info->serial_number, string, maxlen) : -1;
}

// hidapi 0.14's call; Debian's older library lacks it, so code that uses it
// looks it up when it loads.
int hid_get_report_descriptor(hid_device* dev, unsigned char* buf, size_t buf_size) {
  Bus& bus = Bus::instance();
  std::lock_guard lock(bus.mutex);
  if (!dev->device->plugged) {
    dev->error = L"ioctl(GRDESCSIZE): No such device";
    return -1;
  }
  const std::vector<uint8_t>& descriptor = dev->device->spec.reportDescriptor;
  if (descriptor.empty()) {
    dev->error = L"Failed to get report descriptor";
    return -1;
  }
  // A small buffer gets the beginning of the descriptor, and the answer is the number of bytes
  // copied, not the full size.
  const size_t count = std::min(buf_size, descriptor.size());
  if (count > 0)
    std::memcpy(buf, descriptor.data(), count);
  return static_cast<int>(count);
}

int hid_get_indexed_string(hid_device* dev, int, wchar_t*, size_t) {
  dev->error = L"hid_get_indexed_string: not supported by hidraw";
  return -1;
}

// A null handle asks for the global text, the only place a failed open can report to, as it
// returns no handle. The pointer leads into the stored text, which a later failure may replace.
const wchar_t* hid_error(hid_device* dev) {
  if (dev)
    return dev->error.empty() ? L"Success" : dev->error.c_str();
  Bus& bus = Bus::instance();
  std::lock_guard lock(bus.mutex);
  return globalError().empty() ? L"Success" : globalError().c_str();
}

const hid_api_version* hid_version(void) {
  static const hid_api_version version{HID_API_VERSION_MAJOR, HID_API_VERSION_MINOR, HID_API_VERSION_PATCH};
  return &version;
}

const char* hid_version_str(void) { return HID_API_VERSION_STR; }

}  // extern "C"
