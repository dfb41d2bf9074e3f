// The libusb face of the simulated bus: the entry points of Debian's
// libusb-1.0.so.0 that the USB kit calls, with libusb's documented
// behaviour. Callbacks (transfer completions, hotplug events) run only
// inside libusb_handle_events_* on the thread calling it (and inside
// libusb_control_transfer, which handles events while it waits, as libusb's
// does); one thread at a time handles a context's events, the others wait
// for it as libusb's event lock makes them.
#include <libusb.h>

#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>
#include <unordered_map>

#include "usbbus.h"

using SimBus::Usb::Attachment;
using SimBus::Usb::Bytes;
using SimBus::Usb::Clock;
using SimBus::Usb::HostTransfer;
using SimBus::Usb::PhysicalDevice;
using SimBus::Usb::Status;
using SimBus::Usb::TransferKind;
using SimBus::Usb::UsbBus;

// Answers libusb's C calls from the UsbBus singleton. A submitted transfer goes to the bus as a
// HostTransfer; on completion, finish fills in the caller's libusb_transfer and queues an Event on
// its context, and handleEvents later dispatches it to the callback with the bus mutex released.
// Hotplug changes reach the same queue through attached and detached, and the synchronous calls
// are a submit followed by handling events until their own callback has run. The bus mutex guards
// the contexts and transfer records, while device objects live by an atomic reference count.
struct libusb_device {
  libusb_context* context = nullptr;
  // Starts at the one reference that the context's device map holds. It is atomic because
  // references are also taken and dropped without the bus mutex.
  std::atomic<int> references{1};
  // The device number together with the generation is what physicalOf looks up to learn whether
  // this very attachment is still there.
  Attachment attachment;
};

// Holds one reference on its device from libusb_open to libusb_close. The bus is given the
// handle's address to tell whose claim an interface is.
struct libusb_device_handle {
  libusb_device* device = nullptr;
};

namespace {

// fetch_sub answers the count before the subtraction, so 1 means this was the last reference.
void unrefDevice(libusb_device* device) {
  if (device && device->references.fetch_sub(1) == 1)
    delete device;
}

// What libusb keeps beside each transfer it hands out.
struct TransferRecord {
  // Submit, cancel and drop are all given this same object, so the record must not be destroyed
  // while the bus still has it.
  HostTransfer host;
  // Set at each submit and cleared by libusb_exit, after which finish and libusb_free_transfer
  // leave the context alone.
  libusb_context* context = nullptr;
  bool inFlight = false;  // submitted, and its callback not yet run
};

// The record's size rounded up to the strictest ordinary alignment, so that the libusb_transfer
// behind it is aligned: with an alignment of 16, a record of 200 bytes would take 208.
constexpr size_t recordSpace =
    (sizeof(TransferRecord) + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) * alignof(std::max_align_t);

// Steps back from the transfer to the record in front of it. This holds only for transfers from
// libusb_alloc_transfer; any other has no record there.
TransferRecord* recordOf(libusb_transfer* transfer) {
  return std::launder(reinterpret_cast<TransferRecord*>(reinterpret_cast<unsigned char*>(transfer) - recordSpace));
}

libusb_transfer* transferOf(TransferRecord* record) {
  return reinterpret_cast<libusb_transfer*>(reinterpret_cast<unsigned char*>(record) + recordSpace);
}

// Exactly one of record and device is set, and dispatch tests record first; for a transfer the
// hotplug value means nothing.
struct Event {
  TransferRecord* record = nullptr;   // a completed transfer, or
  libusb_device* device = nullptr;    // a hotplug event on this device (one reference held)
  libusb_hotplug_event hotplug = LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED;
};

// The order of the fields matters: libusb_hotplug_register_callback fills them by position.
struct HotplugCallback {
  int handle = 0;
  int events = 0;
  int vendorId = LIBUSB_HOTPLUG_MATCH_ANY;
  int productId = LIBUSB_HOTPLUG_MATCH_ANY;
  int deviceClass = LIBUSB_HOTPLUG_MATCH_ANY;
  libusb_hotplug_callback_fn function = nullptr;
  void* userData = nullptr;
};

// Low byte first: 0x34 followed by 0x12 gives 0x1234. The caller makes sure that both bytes exist.
uint16_t le16(const Bytes& bytes, size_t at) { return static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8)); }

// The events field is a mask, so a callback registered for arrivals alone never matches a
// departure. The offsets are those libusb_get_device_descriptor reads for the vendor, product and
// class.
bool matches(const HotplugCallback& callback, const libusb_device* device, libusb_hotplug_event event) {
  const Bytes& descriptor = device->attachment.spec->deviceDescriptor;
  return (callback.events & event) &&
         (callback.vendorId == LIBUSB_HOTPLUG_MATCH_ANY || callback.vendorId == le16(descriptor, 8)) &&
         (callback.productId == LIBUSB_HOTPLUG_MATCH_ANY || callback.productId == le16(descriptor, 10)) &&
         (callback.deviceClass == LIBUSB_HOTPLUG_MATCH_ANY || callback.deviceClass == descriptor[4]);
}

}  // namespace

// Registered with the bus as a listener from libusb_init to libusb_exit. The overrides below take
// no lock, yet they change state that the rest of the code guards, so the bus mutex must be held
// when they are called.
struct libusb_context final : SimBus::Usb::BusListener {
  // One condition variable serves new events, a freed handling right, interruptions and wake
  // calls, so whoever wakes must test its own condition again.
  std::condition_variable changed;
  std::deque<Event> events;
  std::map<std::pair<int, int>, libusb_device*> devices;  // attached devices, one reference each
  std::vector<HotplugCallback> callbacks;
  // Only ever counts up, so a handle that was deregistered is not given out again within the
  // context.
  int nextCallback = 1;
  bool handling = false;  // a thread holds the right to handle events
  std::thread::id handler;
  bool interrupted = false;
  // Includes transfers that have completed but whose callback is still queued; closing a handle or
  // the context relies on finding those here too.
  std::set<TransferRecord*> inFlight;

  // The new object's initial reference belongs to the map. No event is queued, which is why
  // libusb_init can use this for devices that are already attached.
  libusb_device* add(const Attachment& attachment) {
    auto* device = new libusb_device;
    device->context = this;
    device->attachment = attachment;
    devices[{attachment.device, attachment.generation}] = device;
    return device;
  }

  void attached(const Attachment& attachment) override {
    libusb_device* device = add(attachment);
    // Without a callback nothing is queued, so a callback registered later hears of this device
    // only through LIBUSB_HOTPLUG_ENUMERATE.
    if (!callbacks.empty()) {
      // The event needs a reference of its own, since the device may be detached and leave the map
      // before the event is dispatched.
      device->references.fetch_add(1);
      events.push_back(Event{nullptr, device, LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED});
    }
    changed.notify_all();
  }

  void detached(const Attachment& attachment) override {
    auto found = devices.find({attachment.device, attachment.generation});
    if (found == devices.end())
      return;
    libusb_device* device = found->second;
    // From here on device lists no longer show the device, though the object lives on while a
    // handle or a caller still refers to it.
    devices.erase(found);
    if (!callbacks.empty())
      events.push_back(Event{nullptr, device, LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT});  // the context's reference moves to it
    else
      unrefDevice(device);
    changed.notify_all();
  }

  // Only sends waiters round their loop again, where handleEvents advances the bus and works out a
  // new waiting time.
  void wake() override { changed.notify_all(); }

  // libusb's event loop: wait for the right to handle events (or for
  // `done`), then wait for events until the deadline and handle what came.
  template <typename Done>
  int handleEvents(std::unique_lock<std::mutex>& lock, Clock::time_point deadline, Done done) {
    UsbBus& bus = UsbBus::instance();
    // True when a callback handles events again on the same thread, as libusb_control_transfer
    // inside a callback does. Treated as a foreign thread, it would wait for a round that cannot
    // end before it returns.
    const bool nested = handling && handler == std::this_thread::get_id();
    if (!nested && handling) {
      // Another thread handles events: wait for it to finish its round, as
      // libusb_wait_for_event does, and return.
      while (handling && !done())
        if (changed.wait_until(lock, deadline) == std::cv_status::timeout && Clock::now() >= deadline)
          break;
      // Nothing was dispatched on this path; a caller with a goal of its own, such as waitFor,
      // tests it and calls again.
      return 0;
    }
    if (done())
      return 0;
    if (!nested) {
      handling = true;
      handler = std::this_thread::get_id();
    }
    for (;;) {
      // The bus moves on before the queue is tested, and its answer limits the wait below: with
      // the next step in 5 ms and the deadline in 100 ms, the thread wakes after 5 ms to advance
      // again.
      const Clock::time_point next = bus.advance();
      if (!events.empty() || interrupted) {
        interrupted = false;
        dispatch(lock);
        // One batch ends the call even if time is left and done() is still false.
        break;
      }
      // Tested after the queue, so a call with a zero time-out still handles what is ready before
      // it leaves.
      if (done() || Clock::now() >= deadline)
        break;
      changed.wait_until(lock, std::min(next, deadline));
    }
    // Only the outermost call gives the right back; a nested one would otherwise let another
    // thread in while the outer round is still running.
    if (!nested) {
      handling = false;
      changed.notify_all();
    }
    return 0;
  }

  void dispatch(std::unique_lock<std::mutex>& lock);
};

namespace {

std::mutex defaultContextMutex;
libusb_context* defaultContext = nullptr;
// Counts libusb_init calls with a null context, which all share one default context; the
// libusb_exit that brings the count to zero deletes it.
int defaultContextUsers = 0;

// Null selects the default context. The answer is still null when there is none, so callers have
// to test it.
libusb_context* resolve(libusb_context* context) {
  if (context)
    return context;
  std::lock_guard lock(defaultContextMutex);
  return defaultContext;
}

// Needed because dispatch releases the lock around each callback, and one callback may deregister
// another that is still to be called.
bool hotplugStillRegistered(const libusb_context& context, int handle) {
  for (const HotplugCallback& callback : context.callbacks)
    if (callback.handle == handle)
      return true;
  return false;
}

// An unknown handle changes nothing. The caller holds the bus mutex.
void deregister(libusb_context& context, int handle) {
  std::erase_if(context.callbacks, [&](const HotplugCallback& callback) { return callback.handle == handle; });
}

// Null once this attachment is gone, which the callers turn into LIBUSB_ERROR_NO_DEVICE. The bus
// mutex must be held while the result is in use.
PhysicalDevice* physicalOf(const libusb_device* device) {
  return UsbBus::instance().attachedAs(device->attachment.device, device->attachment.generation);
}

// Has to run before a record is destroyed or forgotten, or dispatch would later follow the queued
// pointer to it.
void removeEvents(libusb_context* context, TransferRecord* record) {
  if (context)
    std::erase_if(context->events, [&](const Event& event) { return event.record == record; });
}

}  // namespace

// Entered and left with the lock held, but released around each callback so that callbacks can use
// this API. The queue is tested besides the count because a callback may free a transfer, close a
// handle or handle events itself, and so shorten the queue.
void libusb_context::dispatch(std::unique_lock<std::mutex>& lock) {
  // Only what is queued now: a callback that submits again waits for the next round.
  for (size_t count = events.size(); count > 0 && !events.empty(); --count) {
    Event event = events.front();
    events.pop_front();
    if (event.record) {
      TransferRecord* record = event.record;
      // Cleared before the callback runs, so that it can submit the same transfer again;
      // libusb_submit_transfer would otherwise answer LIBUSB_ERROR_BUSY.
      record->inFlight = false;
      inFlight.erase(record);
      libusb_transfer* transfer = transferOf(record);
      // Read before the callback: once it has run the transfer may be gone.
      const bool freeTransfer = (transfer->flags & LIBUSB_TRANSFER_FREE_TRANSFER) != 0;
      lock.unlock();
      if (transfer->callback)
        transfer->callback(transfer);
      // Must stay ahead of the relock, because libusb_free_transfer takes the bus mutex itself.
      if (freeTransfer)
        libusb_free_transfer(transfer);
      lock.lock();
      continue;
    }
    // The list can change while the lock is released, which would upset a loop over the list
    // itself. A callback registered meanwhile does not get this event.
    std::vector<HotplugCallback> snapshot = callbacks;
    for (const HotplugCallback& callback : snapshot) {
      if (!hotplugStillRegistered(*this, callback.handle) || !matches(callback, event.device, event.hotplug))
        continue;
      lock.unlock();
      const int finished = callback.function(this, event.device, event.hotplug, callback.userData);
      lock.lock();
      // A nonzero answer is libusb's way for a callback to ask for its own removal.
      if (finished)
        deregister(*this, callback.handle);
    }
    unrefDevice(event.device);
  }
}

extern "C" {

int LIBUSB_CALL libusb_init(libusb_context** context) {
  UsbBus& bus = UsbBus::instance();
  if (!context) {
    std::lock_guard defaultLock(defaultContextMutex);
    // Only the first call with a null context creates one; later calls just raise the count.
    if (defaultContextUsers++ > 0)
      return 0;
  }
  auto* created = new libusb_context;
  {
    // Listing the attached devices and becoming a listener happen under one lock, so no device can
    // arrive in between and be missed or entered twice.
    std::lock_guard lock(bus.mutex);
    bus.advance();
    for (const Attachment& attachment : bus.attachments())
      created->add(attachment);
    bus.listeners.push_back(created);
    ++bus.contexts;
  }
  if (context) {
    *context = created;
  } else {
    std::lock_guard defaultLock(defaultContextMutex);
    defaultContext = created;
  }
  return 0;
}

void LIBUSB_CALL libusb_exit(libusb_context* context) {
  if (!context) {
    std::lock_guard defaultLock(defaultContextMutex);
    // Leaves when there is no default context or when other users of it remain.
    if (defaultContextUsers == 0 || --defaultContextUsers > 0)
      return;
    context = defaultContext;
    defaultContext = nullptr;
  }
  UsbBus& bus = UsbBus::instance();
  {
    std::lock_guard lock(bus.mutex);
    // Taken off the listeners first, so the bus no longer reports to a context that is about to be
    // deleted.
    std::erase(bus.listeners, context);
    --bus.contexts;
    // These transfers get no callback any more. The records themselves stay, since the caller
    // still owns the transfers and frees them later; the null context tells libusb_free_transfer
    // that there is no queue to clean.
    for (TransferRecord* record : context->inFlight) {
      bus.drop(record->host);
      record->inFlight = false;
      record->context = nullptr;
    }
    // Only hotplug events hold a device reference; a transfer event has a null device.
    for (const Event& event : context->events)
      if (event.device)
        unrefDevice(event.device);
    for (auto& [key, device] : context->devices)
      unrefDevice(device);
  }
  delete context;
}

int LIBUSB_CALL libusb_set_option(libusb_context*, enum libusb_option option, ...) {
  // The log level is all the kit sets; there is no log to level here.
  return option == LIBUSB_OPTION_LOG_LEVEL ? LIBUSB_SUCCESS : LIBUSB_ERROR_NOT_SUPPORTED;
}

int LIBUSB_CALL libusb_has_capability(uint32_t capability) {
  return capability == LIBUSB_CAP_HAS_CAPABILITY || capability == LIBUSB_CAP_HAS_HOTPLUG ||
         capability == LIBUSB_CAP_SUPPORTS_DETACH_KERNEL_DRIVER;
}

// Error codes are negative and transfer statuses positive, so one switch can name both; they meet
// only at 0, whose text gives both names.
const char* LIBUSB_CALL libusb_error_name(int code) {
  switch (code) {
    case LIBUSB_ERROR_IO: return "LIBUSB_ERROR_IO";
    case LIBUSB_ERROR_INVALID_PARAM: return "LIBUSB_ERROR_INVALID_PARAM";
    case LIBUSB_ERROR_ACCESS: return "LIBUSB_ERROR_ACCESS";
    case LIBUSB_ERROR_NO_DEVICE: return "LIBUSB_ERROR_NO_DEVICE";
    case LIBUSB_ERROR_NOT_FOUND: return "LIBUSB_ERROR_NOT_FOUND";
    case LIBUSB_ERROR_BUSY: return "LIBUSB_ERROR_BUSY";
    case LIBUSB_ERROR_TIMEOUT: return "LIBUSB_ERROR_TIMEOUT";
    case LIBUSB_ERROR_OVERFLOW: return "LIBUSB_ERROR_OVERFLOW";
    case LIBUSB_ERROR_PIPE: return "LIBUSB_ERROR_PIPE";
    case LIBUSB_ERROR_INTERRUPTED: return "LIBUSB_ERROR_INTERRUPTED";
    case LIBUSB_ERROR_NO_MEM: return "LIBUSB_ERROR_NO_MEM";
    case LIBUSB_ERROR_NOT_SUPPORTED: return "LIBUSB_ERROR_NOT_SUPPORTED";
    case LIBUSB_ERROR_OTHER: return "LIBUSB_ERROR_OTHER";
    case LIBUSB_TRANSFER_ERROR: return "LIBUSB_TRANSFER_ERROR";
    case LIBUSB_TRANSFER_TIMED_OUT: return "LIBUSB_TRANSFER_TIMED_OUT";
    case LIBUSB_TRANSFER_CANCELLED: return "LIBUSB_TRANSFER_CANCELLED";
    case LIBUSB_TRANSFER_STALL: return "LIBUSB_TRANSFER_STALL";
    case LIBUSB_TRANSFER_NO_DEVICE: return "LIBUSB_TRANSFER_NO_DEVICE";
    case LIBUSB_TRANSFER_OVERFLOW: return "LIBUSB_TRANSFER_OVERFLOW";
    case 0: return "LIBUSB_SUCCESS / LIBUSB_TRANSFER_COMPLETED";
    default: return "**UNKNOWN**";
  }
}

const char* LIBUSB_CALL libusb_strerror(int code) {
  switch (code) {
    case LIBUSB_SUCCESS: return "Success";
    case LIBUSB_ERROR_IO: return "Input/Output Error";
    case LIBUSB_ERROR_INVALID_PARAM: return "Invalid parameter";
    case LIBUSB_ERROR_ACCESS: return "Access denied (insufficient permissions)";
    case LIBUSB_ERROR_NO_DEVICE: return "No such device (it may have been disconnected)";
    case LIBUSB_ERROR_NOT_FOUND: return "Entity not found";
    case LIBUSB_ERROR_BUSY: return "Resource busy";
    case LIBUSB_ERROR_TIMEOUT: return "Operation timed out";
    case LIBUSB_ERROR_OVERFLOW: return "Overflow";
    case LIBUSB_ERROR_PIPE: return "Pipe error";
    case LIBUSB_ERROR_INTERRUPTED: return "System call interrupted (perhaps due to signal)";
    case LIBUSB_ERROR_NO_MEM: return "Insufficient memory";
    case LIBUSB_ERROR_NOT_SUPPORTED: return "Operation not supported or unimplemented on this platform";
    case LIBUSB_ERROR_OTHER: return "Other error";
    default: return "Unknown error";
  }
}

ssize_t LIBUSB_CALL libusb_get_device_list(libusb_context* context, libusb_device*** list) {
  context = resolve(context);
  if (!context || !list)
    return LIBUSB_ERROR_INVALID_PARAM;
  UsbBus& bus = UsbBus::instance();
  std::lock_guard lock(bus.mutex);
  bus.advance();
  // One zeroed slot more than there are devices, because libusb_free_device_list walks to the null
  // entry: three devices take four slots.
  auto** devices = static_cast<libusb_device**>(std::calloc(context->devices.size() + 1, sizeof(libusb_device*)));
  if (!devices)
    return LIBUSB_ERROR_NO_MEM;
  size_t count = 0;
  for (auto& [key, device] : context->devices) {
    // Each entry has its own reference, which keeps the device valid after an unplug until the
    // list is freed with unrefDevices set or the caller drops it.
    device->references.fetch_add(1);
    devices[count++] = device;
  }
  *list = devices;
  return static_cast<ssize_t>(count);
}

// With unrefDevices at zero the entries keep their references, and the caller has to drop each
// with libusb_unref_device.
void LIBUSB_CALL libusb_free_device_list(libusb_device** list, int unrefDevices) {
  if (!list)
    return;
  if (unrefDevices)
    for (libusb_device** device = list; *device; ++device)
      unrefDevice(*device);
  std::free(list);
}

libusb_device* LIBUSB_CALL libusb_ref_device(libusb_device* device) {
  device->references.fetch_add(1);
  return device;
}

void LIBUSB_CALL libusb_unref_device(libusb_device* device) { unrefDevice(device); }

int LIBUSB_CALL libusb_get_device_descriptor(libusb_device* device, struct libusb_device_descriptor* descriptor) {
  // Works from the stored bytes without asking the bus, so it also answers for a device that has
  // been unplugged. The bytes must be a full descriptor of 18, as the last one read is at offset
  // 17.
  const Bytes& raw = device->attachment.spec->deviceDescriptor;
  descriptor->bLength = raw[0];
  descriptor->bDescriptorType = raw[1];
  descriptor->bcdUSB = le16(raw, 2);
  descriptor->bDeviceClass = raw[4];
  descriptor->bDeviceSubClass = raw[5];
  descriptor->bDeviceProtocol = raw[6];
  descriptor->bMaxPacketSize0 = raw[7];
  descriptor->idVendor = le16(raw, 8);
  descriptor->idProduct = le16(raw, 10);
  descriptor->bcdDevice = le16(raw, 12);
  descriptor->iManufacturer = raw[14];
  descriptor->iProduct = raw[15];
  descriptor->iSerialNumber = raw[16];
  descriptor->bNumConfigurations = raw[17];
  return 0;
}

uint8_t LIBUSB_CALL libusb_get_bus_number(libusb_device* device) { return device->attachment.busNumber; }

uint8_t LIBUSB_CALL libusb_get_device_address(libusb_device* device) { return device->attachment.address; }

int LIBUSB_CALL libusb_get_device_speed(libusb_device* device) { return device->attachment.spec->speed; }

int LIBUSB_CALL libusb_get_port_numbers(libusb_device* device, uint8_t* portNumbers, int length) {
  const std::vector<uint8_t>& path = device->attachment.portPath;
  if (length <= 0)
    return LIBUSB_ERROR_INVALID_PARAM;
  // A short buffer gets nothing rather than a part: a path of three ports needs a length of at
  // least 3. The answer is the number of ports.
  if (static_cast<size_t>(length) < path.size())
    return LIBUSB_ERROR_OVERFLOW;
  std::memcpy(portNumbers, path.data(), path.size());
  return static_cast<int>(path.size());
}

}  // extern "C"

namespace {

// A parsed configuration as libusb hands it out: the descriptor structures
// and the storage their pointers point into, freed together.
struct ConfigHolder {
  libusb_config_descriptor config{};
  std::vector<libusb_interface> interfaces;
  // Indexed by interface and then alternate setting, with the endpoints one level deeper. Each
  // vector gets its final size before a pointer into it is stored; growing one later would leave
  // those pointers dangling.
  std::vector<std::vector<libusb_interface_descriptor>> altSettings;
  std::vector<std::vector<std::vector<libusb_endpoint_descriptor>>> endpoints;
  // A deque, as push_back leaves its existing elements in place and so the pointers given out by
  // keep stay good.
  std::deque<Bytes> extras;
};

std::mutex configsMutex;
// Keyed by the address of the config member, which is all the caller hands back when freeing.
std::unordered_map<const libusb_config_descriptor*, std::unique_ptr<ConfigHolder>>& configs() {
  static std::unordered_map<const libusb_config_descriptor*, std::unique_ptr<ConfigHolder>> held;
  return held;
}

// Copies the bytes into the holder because the parsed configuration they come from ends with the
// call. No bytes give a null pointer and length 0.
std::pair<const unsigned char*, int> keep(ConfigHolder& holder, const Bytes& extra) {
  if (extra.empty())
    return {nullptr, 0};
  holder.extras.push_back(extra);
  return {holder.extras.back().data(), static_cast<int>(extra.size())};
}

}  // namespace

extern "C" {

// The index is the position in the device's list, not the configuration value. Bytes that cannot
// be parsed answer LIBUSB_ERROR_IO.
int LIBUSB_CALL libusb_get_config_descriptor(libusb_device* device, uint8_t index, struct libusb_config_descriptor** config) {
  const auto& configurations = device->attachment.spec->configurations;
  if (index >= configurations.size())
    return LIBUSB_ERROR_NOT_FOUND;
  const auto parsed = SimBus::Usb::parseConfiguration(configurations[index]);
  if (!parsed)
    return LIBUSB_ERROR_IO;
  auto holder = std::make_unique<ConfigHolder>();
  const Bytes& raw = parsed->descriptor;
  holder->config.bLength = raw[0];
  holder->config.bDescriptorType = raw[1];
  holder->config.wTotalLength = le16(raw, 2);
  holder->config.bConfigurationValue = raw[5];
  holder->config.iConfiguration = raw[6];
  holder->config.bmAttributes = raw[7];
  holder->config.MaxPower = raw[8];
  std::tie(holder->config.extra, holder->config.extra_length) = keep(*holder, parsed->extra);
  const size_t interfaceCount = parsed->interfaces.size();
  holder->interfaces.resize(interfaceCount);
  holder->altSettings.resize(interfaceCount);
  holder->endpoints.resize(interfaceCount);
  for (size_t i = 0; i < interfaceCount; ++i) {
    const auto& alts = parsed->interfaces[i].altSettings;
    holder->altSettings[i].resize(alts.size());
    holder->endpoints[i].resize(alts.size());
    for (size_t a = 0; a < alts.size(); ++a) {
      libusb_interface_descriptor& out = holder->altSettings[i][a];
      const Bytes& d = alts[a].descriptor;
      out.bLength = d[0];
      out.bDescriptorType = d[1];
      out.bInterfaceNumber = d[2];
      out.bAlternateSetting = d[3];
      // Taken from the endpoints actually parsed and not from the descriptor's own byte, so the
      // count always fits the array behind it.
      out.bNumEndpoints = static_cast<uint8_t>(alts[a].endpoints.size());
      out.bInterfaceClass = d[5];
      out.bInterfaceSubClass = d[6];
      out.bInterfaceProtocol = d[7];
      out.iInterface = d[8];
      std::tie(out.extra, out.extra_length) = keep(*holder, alts[a].extra);
      auto& endpoints = holder->endpoints[i][a];
      endpoints.resize(alts[a].endpoints.size());
      for (size_t e = 0; e < endpoints.size(); ++e) {
        const Bytes& ed = alts[a].endpoints[e].descriptor;
        libusb_endpoint_descriptor& endpoint = endpoints[e];
        endpoint.bLength = ed[0];
        endpoint.bDescriptorType = ed[1];
        endpoint.bEndpointAddress = ed[2];
        endpoint.bmAttributes = ed[3];
        endpoint.wMaxPacketSize = le16(ed, 4);
        endpoint.bInterval = ed[6];
        // The last two fields exist only in endpoint descriptors of 9 bytes; the usual 7-byte ones
        // get 0.
        endpoint.bRefresh = ed.size() >= 9 ? ed[7] : 0;
        endpoint.bSynchAddress = ed.size() >= 9 ? ed[8] : 0;
        std::tie(endpoint.extra, endpoint.extra_length) = keep(*holder, alts[a].endpoints[e].extra);
      }
      out.endpoint = endpoints.empty() ? nullptr : endpoints.data();
    }
    holder->interfaces[i].altsetting = holder->altSettings[i].data();
    holder->interfaces[i].num_altsetting = static_cast<int>(alts.size());
  }
  holder->config.bNumInterfaces = static_cast<uint8_t>(interfaceCount);
  holder->config.interface = holder->interfaces.empty() ? nullptr : holder->interfaces.data();
  *config = &holder->config;
  std::lock_guard lock(configsMutex);
  // Moving the unique_ptr leaves the ConfigHolder at its address, so the pointer already given to
  // the caller and the key both stay right.
  configs().emplace(&holder->config, std::move(holder));
  return 0;
}

void LIBUSB_CALL libusb_free_config_descriptor(struct libusb_config_descriptor* config) {
  if (!config)
    return;
  std::lock_guard lock(configsMutex);
  configs().erase(config);
}

int LIBUSB_CALL libusb_open(libusb_device* device, libusb_device_handle** handle) {
  UsbBus& bus = UsbBus::instance();
  std::lock_guard lock(bus.mutex);
  bus.advance();
  PhysicalDevice* physical = physicalOf(device);
  if (!physical)
    return LIBUSB_ERROR_NO_DEVICE;
  // A set openError is answered as it is, before any handle or reference is counted, so a failed
  // open leaves nothing to undo.
  if (physical->openError)
    return physical->openError;
  ++physical->openHandles;
  device->references.fetch_add(1);
  *handle = new libusb_device_handle{device};
  return 0;
}

void LIBUSB_CALL libusb_close(libusb_device_handle* handle) {
  if (!handle)
    return;
  UsbBus& bus = UsbBus::instance();
  {
    std::lock_guard lock(bus.mutex);
    libusb_context* context = handle->device->context;
    // As libusb does, transfers still in flight on the handle are forgotten
    // and their callbacks never run.
    for (auto it = context->inFlight.begin(); it != context->inFlight.end();) {
      TransferRecord* record = *it;
      if (record->host.handle != handle) {
        ++it;
        continue;
      }
      bus.drop(record->host);
      record->inFlight = false;
      removeEvents(context, record);
      it = context->inFlight.erase(it);
    }
    // Null when the device has been unplugged; there are then no claims or open count left to
    // settle.
    if (PhysicalDevice* physical = physicalOf(handle->device)) {
      bus.releaseAll(*physical, handle);
      --physical->openHandles;
    }
  }
  // Comes last, since the block above still reaches the context and the attachment through this
  // device.
  unrefDevice(handle->device);
  delete handle;
}

libusb_device* LIBUSB_CALL libusb_get_device(libusb_device_handle* handle) { return handle->device; }

int LIBUSB_CALL libusb_set_auto_detach_kernel_driver(libusb_device_handle*, int) { return 0; }
// No system driver holds an interface of the simulated bus.
int LIBUSB_CALL libusb_kernel_driver_active(libusb_device_handle*, int) { return 0; }

int LIBUSB_CALL libusb_claim_interface(libusb_device_handle* handle, int interfaceNumber) {
  // The check must precede the narrowing cast: 256 would become 0 there and claim the wrong
  // interface.
  if (interfaceNumber < 0 || interfaceNumber >= 32)
    return LIBUSB_ERROR_INVALID_PARAM;
  UsbBus& bus = UsbBus::instance();
  std::lock_guard lock(bus.mutex);
  PhysicalDevice* physical = physicalOf(handle->device);
  if (!physical)
    return LIBUSB_ERROR_NO_DEVICE;
  return bus.claim(*physical, handle, static_cast<uint8_t>(interfaceNumber));
}

int LIBUSB_CALL libusb_release_interface(libusb_device_handle* handle, int interfaceNumber) {
  if (interfaceNumber < 0 || interfaceNumber >= 32)
    return LIBUSB_ERROR_INVALID_PARAM;
  UsbBus& bus = UsbBus::instance();
  std::lock_guard lock(bus.mutex);
  PhysicalDevice* physical = physicalOf(handle->device);
  if (!physical)
    return LIBUSB_ERROR_NO_DEVICE;
  return bus.release(*physical, handle, static_cast<uint8_t>(interfaceNumber));
}

int LIBUSB_CALL libusb_set_interface_alt_setting(libusb_device_handle* handle, int interfaceNumber, int alternateSetting) {
  if (interfaceNumber < 0 || interfaceNumber >= 32 || alternateSetting < 0 || alternateSetting > 255)
    return LIBUSB_ERROR_INVALID_PARAM;
  UsbBus& bus = UsbBus::instance();
  std::lock_guard lock(bus.mutex);
  bus.advance();
  PhysicalDevice* physical = physicalOf(handle->device);
  if (!physical)
    return LIBUSB_ERROR_NO_DEVICE;
  const auto number = static_cast<uint8_t>(interfaceNumber);
  const auto alternate = static_cast<uint8_t>(alternateSetting);
  // Both the claim by this very handle and the existence of the alternate setting are settled
  // first, so a refused call sends the device no request.
  auto claim = physical->claims.find(number);
  if (claim == physical->claims.end() || claim->second != handle)
    return LIBUSB_ERROR_NOT_FOUND;
  if (!bus.hasAlternateSetting(*physical, number, alternate))
    return LIBUSB_ERROR_NOT_FOUND;
  // The alternate setting travels as the request's value and the interface number as its index.
  const Status status = bus.standardRequest(*physical, SimBus::Usb::Setup{0x01, 0x0B, alternate, number, 0});
  if (status == Status::completed)
    return 0;
  return status == Status::noDevice ? LIBUSB_ERROR_NO_DEVICE : LIBUSB_ERROR_OTHER;
}

int LIBUSB_CALL libusb_clear_halt(libusb_device_handle* handle, unsigned char endpoint) {
  UsbBus& bus = UsbBus::instance();
  std::lock_guard lock(bus.mutex);
  bus.advance();
  PhysicalDevice* physical = physicalOf(handle->device);
  if (!physical)
    return LIBUSB_ERROR_NO_DEVICE;
  // Only an endpoint the device currently has is accepted. Unlike the alternate setting above, no
  // claim is asked for here.
  if (!physical->endpoints.count(endpoint))
    return LIBUSB_ERROR_NOT_FOUND;
  const Status status = bus.standardRequest(*physical, SimBus::Usb::Setup{0x02, 0x01, 0, endpoint, 0});
  if (status == Status::completed)
    return 0;
  return status == Status::noDevice ? LIBUSB_ERROR_NO_DEVICE : LIBUSB_ERROR_IO;
}

int LIBUSB_CALL libusb_reset_device(libusb_device_handle* handle) {
  UsbBus& bus = UsbBus::instance();
  std::lock_guard lock(bus.mutex);
  bus.advance();
  PhysicalDevice* physical = physicalOf(handle->device);
  if (!physical)
    return LIBUSB_ERROR_NO_DEVICE;
  return bus.resetDevice(*physical);
}

struct libusb_transfer* LIBUSB_CALL libusb_alloc_transfer(int isoPackets) {
  if (isoPackets < 0)
    return nullptr;
  // One block holds the record, then the transfer, then its packet descriptors, which is what lets
  // recordOf and transferOf convert by a fixed distance.
  const size_t size = recordSpace + sizeof(libusb_transfer) +
                      static_cast<size_t>(isoPackets) * sizeof(libusb_iso_packet_descriptor);
  void* memory = ::operator new(size, std::align_val_t{alignof(std::max_align_t)}, std::nothrow);
  if (!memory)
    return nullptr;
  // Zeroing comes before the record is constructed: it gives the transfer its empty fields, but
  // done afterwards it would wipe the record's members.
  std::memset(memory, 0, size);
  auto* record = new (memory) TransferRecord;
  libusb_transfer* transfer = transferOf(record);
  transfer->num_iso_packets = isoPackets;
  return transfer;
}

void LIBUSB_CALL libusb_free_transfer(struct libusb_transfer* transfer) {
  if (!transfer)
    return;
  TransferRecord* record = recordOf(transfer);
  {
    UsbBus& bus = UsbBus::instance();
    std::lock_guard lock(bus.mutex);
    // A transfer still in flight is taken from the bus, the queue and the context's set before its
    // memory goes; finish or dispatch would otherwise use freed memory. Its callback does not run.
    if (record->inFlight) {
      bus.drop(record->host);
      removeEvents(record->context, record);
      if (record->context)
        record->context->inFlight.erase(record);
      record->inFlight = false;
    }
  }
  // The buffer is released with free, so a caller that sets this flag must have allocated it with
  // malloc or its kin.
  if ((transfer->flags & LIBUSB_TRANSFER_FREE_BUFFER) && transfer->buffer)
    std::free(transfer->buffer);
  // The record was built with placement new and needs its destructor called by hand. The block
  // starts at the record, not at the transfer, and must go back with the alignment it was
  // allocated with.
  record->~TransferRecord();
  ::operator delete(static_cast<void*>(record), std::align_val_t{alignof(std::max_align_t)});
}

}  // extern "C"

namespace {

// Writes what the bus did into the caller's transfer and queues the
// callback on the transfer's context. Runs under the bus lock.
void finish(TransferRecord* record, HostTransfer& host) {
  libusb_transfer* transfer = transferOf(record);
  // A plain cast, so the bus's status values have to keep the same numbers as libusb's.
  auto status = static_cast<libusb_transfer_status>(host.status);
  const bool control = host.kind == TransferKind::control;
  // A control transfer takes its direction from the setup packet, the others from the top bit of
  // the endpoint address.
  const bool in = control ? host.setup.in() : (host.endpoint & 0x80) != 0;
  int actual = 0;
  if (in) {
    // Received bytes are handed over whatever the status, so a transfer that timed out still shows
    // what arrived. In a control transfer they go behind the setup packet in the buffer.
    actual = static_cast<int>(host.in.size());
    if (actual > 0)
      std::memcpy(transfer->buffer + (control ? LIBUSB_CONTROL_SETUP_SIZE : 0), host.in.data(), host.in.size());
  } else if (status == LIBUSB_TRANSFER_COMPLETED) {
    actual = static_cast<int>(host.out.size());
  }
  transfer->actual_length = actual;
  // A control transfer's length includes the 8 setup bytes: 72 means 64 expected. With
  // LIBUSB_TRANSFER_SHORT_NOT_OK, 10 bytes of 64 turn a completed transfer into an error, and
  // actual_length still says 10.
  const int expected = control ? transfer->length - LIBUSB_CONTROL_SETUP_SIZE : transfer->length;
  if (status == LIBUSB_TRANSFER_COMPLETED && (transfer->flags & LIBUSB_TRANSFER_SHORT_NOT_OK) && actual < expected)
    status = LIBUSB_TRANSFER_ERROR;
  transfer->status = status;
  if (record->context) {
    record->context->events.push_back(Event{record, nullptr, LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED});
    record->context->changed.notify_all();
  }
}

}  // namespace

extern "C" {

int LIBUSB_CALL libusb_submit_transfer(struct libusb_transfer* transfer) {
  TransferRecord* record = recordOf(transfer);
  if (!transfer->dev_handle || transfer->length < 0)
    return LIBUSB_ERROR_INVALID_PARAM;
  UsbBus& bus = UsbBus::instance();
  std::lock_guard lock(bus.mutex);
  // A transfer counts as in flight until dispatch is about to run its callback, so it cannot be
  // submitted again while its completion is only queued.
  if (record->inFlight)
    return LIBUSB_ERROR_BUSY;
  libusb_device* device = transfer->dev_handle->device;
  HostTransfer& host = record->host;
  // The record is reused from one submit to the next, so data and status of the previous round
  // must go first.
  host = HostTransfer{};
  host.device = device->attachment.device;
  host.generation = device->attachment.generation;
  host.handle = transfer->dev_handle;
  switch (transfer->type) {
    case LIBUSB_TRANSFER_TYPE_CONTROL: {
      if (transfer->length < static_cast<int>(LIBUSB_CONTROL_SETUP_SIZE))
        return LIBUSB_ERROR_INVALID_PARAM;
      const unsigned char* setup = transfer->buffer;
      host.kind = TransferKind::control;
      host.setup = SimBus::Usb::Setup{setup[0], setup[1], static_cast<uint16_t>(setup[2] | (setup[3] << 8)),
                                      static_cast<uint16_t>(setup[4] | (setup[5] << 8)),
                                      static_cast<uint16_t>(setup[6] | (setup[7] << 8))};
      // The length named in the setup packet has to fit behind it: 64 data bytes need a transfer
      // of at least 72.
      if (transfer->length - LIBUSB_CONTROL_SETUP_SIZE < host.setup.length)
        return LIBUSB_ERROR_INVALID_PARAM;
      if (!host.setup.in())
        host.out.assign(setup + LIBUSB_CONTROL_SETUP_SIZE, setup + LIBUSB_CONTROL_SETUP_SIZE + host.setup.length);
      host.capacity = host.setup.length;
      break;
    }
    case LIBUSB_TRANSFER_TYPE_BULK:
    case LIBUSB_TRANSFER_TYPE_INTERRUPT:
      host.kind = transfer->type == LIBUSB_TRANSFER_TYPE_BULK ? TransferKind::bulk : TransferKind::interrupt;
      host.endpoint = transfer->endpoint;
      // Reading sets how much may arrive, while writing takes a copy of the caller's bytes.
      if (transfer->endpoint & LIBUSB_ENDPOINT_IN)
        host.capacity = transfer->length;
      else
        host.out.assign(transfer->buffer, transfer->buffer + transfer->length);
      host.addZeroPacket = (transfer->flags & LIBUSB_TRANSFER_ADD_ZERO_PACKET) != 0;
      break;
    default:
      return LIBUSB_ERROR_NOT_SUPPORTED;
  }
  // A time-out of 0 sets no deadline, as in libusb.
  if (transfer->timeout > 0)
    host.deadline = Clock::now() + std::chrono::milliseconds(transfer->timeout);
  host.done = [record](HostTransfer& completed) { finish(record, completed); };
  // The record is entered as in flight before the bus gets it, so the bookkeeping already holds
  // should the transfer finish inside submit. A refused submit takes it back below.
  record->context = device->context;
  record->inFlight = true;
  device->context->inFlight.insert(record);
  const int result = bus.submit(host);
  if (result != 0) {
    record->inFlight = false;
    device->context->inFlight.erase(record);
  }
  return result;
}

int LIBUSB_CALL libusb_cancel_transfer(struct libusb_transfer* transfer) {
  TransferRecord* record = recordOf(transfer);
  UsbBus& bus = UsbBus::instance();
  std::lock_guard lock(bus.mutex);
  // Once the bus has finished a transfer it can no longer be cancelled, even if its callback is
  // still queued. No callback runs from this call; the outcome comes with a later round of events.
  if (!record->inFlight || !record->host.pending)
    return LIBUSB_ERROR_NOT_FOUND;
  bus.cancel(record->host);
  return 0;
}

int LIBUSB_CALL libusb_handle_events_timeout_completed(libusb_context* context, struct timeval* tv, int* completed) {
  context = resolve(context);
  if (!context)
    return LIBUSB_ERROR_INVALID_PARAM;
  // Used when tv is null. A tv of 1 s and 500000 µs waits 1.5 s, and a zero one only polls.
  auto wait = std::chrono::microseconds(60'000'000);
  if (tv)
    wait = std::chrono::seconds(tv->tv_sec) + std::chrono::microseconds(tv->tv_usec);
  UsbBus& bus = UsbBus::instance();
  std::unique_lock lock(bus.mutex);
  // The flag is read under the bus mutex; with a null pointer the condition never holds and only
  // events, an interruption or the time-out end the call.
  return context->handleEvents(lock, Clock::now() + wait, [&] { return completed && *completed; });
}

// libusb's own wait "without a time-out" ends after 60 s at the latest.
int LIBUSB_CALL libusb_handle_events_completed(libusb_context* context, int* completed) {
  context = resolve(context);
  if (!context)
    return LIBUSB_ERROR_INVALID_PARAM;
  UsbBus& bus = UsbBus::instance();
  std::unique_lock lock(bus.mutex);
  return context->handleEvents(lock, Clock::now() + std::chrono::seconds(60),
                               [&] { return completed && *completed; });
}

void LIBUSB_CALL libusb_interrupt_event_handler(libusb_context* context) {
  context = resolve(context);
  if (!context)
    return;
  std::lock_guard lock(UsbBus::instance().mutex);
  // Stays set until a round of handleEvents consumes it, so an interruption sent before any thread
  // waits is not lost but ends the next round.
  context->interrupted = true;
  context->changed.notify_all();
}

}  // extern "C"

namespace {

// Lives on the stack of the synchronous call, which therefore must not return before the callback
// has set it.
struct SyncWait {
  bool done = false;
};

void LIBUSB_CALL syncTransferDone(libusb_transfer* transfer) {
  // Callbacks run without the bus mutex, while waitFor reads the flag under it. No notification is
  // needed: the thread that ran this callback sends one when it ends its round.
  std::lock_guard lock(UsbBus::instance().mutex);
  static_cast<SyncWait*>(transfer->user_data)->done = true;
}

// Waits for a transfer as libusb's synchronous calls do: handling the
// context's events meanwhile.
void waitFor(libusb_context* context, SyncWait& wait) {
  std::unique_lock lock(UsbBus::instance().mutex);
  while (!wait.done)
    context->handleEvents(lock, Clock::now() + std::chrono::seconds(60), [&] { return wait.done; });
}

}  // namespace

extern "C" {

int LIBUSB_CALL libusb_control_transfer(libusb_device_handle* handle, uint8_t requestType, uint8_t request,
                                        uint16_t value, uint16_t index, unsigned char* data, uint16_t length,
                                        unsigned int timeout) {
  libusb_transfer* transfer = libusb_alloc_transfer(0);
  if (!transfer)
    return LIBUSB_ERROR_NO_MEM;
  auto* buffer = static_cast<unsigned char*>(std::malloc(LIBUSB_CONTROL_SETUP_SIZE + length));
  if (!buffer) {
    libusb_free_transfer(transfer);
    return LIBUSB_ERROR_NO_MEM;
  }
  libusb_fill_control_setup(buffer, requestType, request, value, index, length);
  // Data to send must be in place before the submit, which copies it out of this buffer.
  if (!(requestType & LIBUSB_ENDPOINT_IN) && length > 0)
    std::memcpy(buffer + LIBUSB_CONTROL_SETUP_SIZE, data, length);
  SyncWait wait;
  libusb_fill_control_transfer(transfer, handle, buffer, syncTransferDone, &wait, timeout);
  // From here libusb_free_transfer also frees the buffer, on the refused submit as well as at the
  // end.
  transfer->flags = LIBUSB_TRANSFER_FREE_BUFFER;
  const int submitted = libusb_submit_transfer(transfer);
  if (submitted < 0) {
    libusb_free_transfer(transfer);
    return submitted;
  }
  waitFor(handle->device->context, wait);
  int result = 0;
  switch (transfer->status) {
    case LIBUSB_TRANSFER_COMPLETED:
      // Counts the data bytes alone, without the setup packet, and is at most the length asked
      // for; a positive answer is thus the number of bytes copied to data.
      result = transfer->actual_length;
      if ((requestType & LIBUSB_ENDPOINT_IN) && result > 0)
        std::memcpy(data, libusb_control_transfer_get_data(transfer), static_cast<size_t>(result));
      break;
    case LIBUSB_TRANSFER_TIMED_OUT: result = LIBUSB_ERROR_TIMEOUT; break;
    case LIBUSB_TRANSFER_STALL: result = LIBUSB_ERROR_PIPE; break;
    case LIBUSB_TRANSFER_NO_DEVICE: result = LIBUSB_ERROR_NO_DEVICE; break;
    case LIBUSB_TRANSFER_OVERFLOW: result = LIBUSB_ERROR_OVERFLOW; break;
    case LIBUSB_TRANSFER_ERROR:
    case LIBUSB_TRANSFER_CANCELLED: result = LIBUSB_ERROR_IO; break;
    default: result = LIBUSB_ERROR_OTHER; break;
  }
  libusb_free_transfer(transfer);
  return result;
}

namespace {

// libusb's synchronous bulk and interrupt transfers: the data moved is
// reported through `transferred` whatever the outcome, as libusb does.
int syncEndpointTransfer(libusb_device_handle* handle, unsigned char endpoint, unsigned char* data, int length,
                         int* transferred, unsigned int timeout, unsigned char type) {
  // Uses the caller's buffer directly, so received bytes land in data without a copy and
  // LIBUSB_TRANSFER_FREE_BUFFER must stay unset.
  libusb_transfer* transfer = libusb_alloc_transfer(0);
  if (!transfer)
    return LIBUSB_ERROR_NO_MEM;
  SyncWait wait;
  if (type == LIBUSB_TRANSFER_TYPE_INTERRUPT)
    libusb_fill_interrupt_transfer(transfer, handle, endpoint, data, length, syncTransferDone, &wait, timeout);
  else
    libusb_fill_bulk_transfer(transfer, handle, endpoint, data, length, syncTransferDone, &wait, timeout);
  const int submitted = libusb_submit_transfer(transfer);
  // A refused submit leaves transferred untouched, as nothing has run that could have moved data.
  if (submitted < 0) {
    libusb_free_transfer(transfer);
    return submitted;
  }
  waitFor(handle->device->context, wait);
  if (transferred)
    *transferred = transfer->actual_length;
  int result = 0;
  switch (transfer->status) {
    case LIBUSB_TRANSFER_COMPLETED: result = 0; break;
    case LIBUSB_TRANSFER_TIMED_OUT: result = LIBUSB_ERROR_TIMEOUT; break;
    case LIBUSB_TRANSFER_STALL: result = LIBUSB_ERROR_PIPE; break;
    case LIBUSB_TRANSFER_NO_DEVICE: result = LIBUSB_ERROR_NO_DEVICE; break;
    case LIBUSB_TRANSFER_OVERFLOW: result = LIBUSB_ERROR_OVERFLOW; break;
    case LIBUSB_TRANSFER_ERROR:
    case LIBUSB_TRANSFER_CANCELLED: result = LIBUSB_ERROR_IO; break;
    default: result = LIBUSB_ERROR_OTHER; break;
  }
  libusb_free_transfer(transfer);
  return result;
}

}  // namespace

int LIBUSB_CALL libusb_bulk_transfer(libusb_device_handle* handle, unsigned char endpoint, unsigned char* data,
                                     int length, int* transferred, unsigned int timeout) {
  return syncEndpointTransfer(handle, endpoint, data, length, transferred, timeout, LIBUSB_TRANSFER_TYPE_BULK);
}

int LIBUSB_CALL libusb_interrupt_transfer(libusb_device_handle* handle, unsigned char endpoint, unsigned char* data,
                                          int length, int* transferred, unsigned int timeout) {
  return syncEndpointTransfer(handle, endpoint, data, length, transferred, timeout, LIBUSB_TRANSFER_TYPE_INTERRUPT);
}

int LIBUSB_CALL libusb_get_string_descriptor_ascii(libusb_device_handle* handle, uint8_t index, unsigned char* data,
                                                   int length) {
  if (index == 0 || length <= 0)
    return LIBUSB_ERROR_INVALID_PARAM;
  unsigned char buffer[256] = {};
  // Index 0 holds the table of languages; its first 4 bytes are the two-byte header and the first
  // language id, which is used for the real request below.
  int result = libusb_get_string_descriptor(handle, 0, 0, buffer, 4);
  if (result < 0)
    return result;
  if (result != 4 || buffer[0] < 4 || buffer[1] != LIBUSB_DT_STRING)
    return LIBUSB_ERROR_IO;
  const auto language = static_cast<uint16_t>(buffer[2] | (buffer[3] << 8));
  result = libusb_get_string_descriptor(handle, index, language, buffer, 255);
  if (result < 0)
    return result;
  // A descriptor that claims more bytes than arrived is refused, since the loop below trusts
  // buffer[0] as its end.
  if (result < 2 || buffer[0] > result || buffer[1] != LIBUSB_DT_STRING)
    return LIBUSB_ERROR_IO;
  int written = 0;
  // Two bytes make one UTF-16 unit after the header: a length byte of 10 gives four characters, at
  // 2, 4, 6 and 8. Units outside ASCII become '?'.
  for (int at = 2; at < buffer[0]; at += 2) {
    // Keeps one place for the terminator, so a buffer of 4 takes three characters. The answer does
    // not count the terminator.
    if (written >= length - 1)
      break;
    const int unit = buffer[at] | (buffer[at + 1] << 8);
    data[written++] = unit < 0x80 ? static_cast<unsigned char>(unit) : '?';
  }
  data[written] = 0;
  return written;
}

int LIBUSB_CALL libusb_hotplug_register_callback(libusb_context* context, int events, int flags, int vendorId,
                                                 int productId, int deviceClass, libusb_hotplug_callback_fn function,
                                                 void* userData, libusb_hotplug_callback_handle* callbackHandle) {
  context = resolve(context);
  const int allEvents = LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED | LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT;
  // Refuses unknown event or flag bits, and ids too wide for their descriptor field, which could
  // never match a device.
  if (!context || !function || events == 0 || (events & ~allEvents) || (flags & ~LIBUSB_HOTPLUG_ENUMERATE) ||
      (vendorId != LIBUSB_HOTPLUG_MATCH_ANY && (vendorId & ~0xFFFF)) ||
      (productId != LIBUSB_HOTPLUG_MATCH_ANY && (productId & ~0xFFFF)) ||
      (deviceClass != LIBUSB_HOTPLUG_MATCH_ANY && (deviceClass & ~0xFF)))
    return LIBUSB_ERROR_INVALID_PARAM;
  UsbBus& bus = UsbBus::instance();
  std::unique_lock lock(bus.mutex);
  bus.advance();
  const HotplugCallback callback{context->nextCallback++, events, vendorId, productId, deviceClass, function, userData};
  // Registering and collecting the present devices happen under one lock: a device that arrives
  // later is announced by a queued event, and none is announced by both ways or by neither.
  context->callbacks.push_back(callback);
  if (callbackHandle)
    *callbackHandle = callback.handle;
  if (flags & LIBUSB_HOTPLUG_ENUMERATE) {
    // Like libusb, the devices present now are announced from this call, on
    // this thread; libusb ignores what the callback answers here.
    std::vector<libusb_device*> present;
    for (auto& [key, device] : context->devices)
      if (matches(callback, device, LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED)) {
        // Keeps the device alive while the callbacks run without the lock, when it may be
        // detached.
        device->references.fetch_add(1);
        present.push_back(device);
      }
    lock.unlock();
    for (libusb_device* device : present)
      function(context, device, LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED, userData);
    for (libusb_device* device : present)
      unrefDevice(device);
  }
  return LIBUSB_SUCCESS;
}

void LIBUSB_CALL libusb_hotplug_deregister_callback(libusb_context* context, libusb_hotplug_callback_handle handle) {
  context = resolve(context);
  if (!context)
    return;
  std::lock_guard lock(UsbBus::instance().mutex);
  // Does not wait for a call already under way on another thread; events still queued skip this
  // callback, because dispatch looks the handle up again before each call.
  deregister(*context, handle);
}

}  // extern "C"
