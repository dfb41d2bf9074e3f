// The USB side of the simulated bus: devices built from raw descriptor bytes,
// seen through a fake libusb-1.0.so.0 that stands first on the library path
// of the test programs, so code written against libusb runs unchanged.
//
// A device sits at a bus number and a port path: that place is what names the
// physical device, whatever interfaces it has, and it keeps it when the
// device re-enumerates (a mode switch, a reset that changes descriptors).
//
// Timing is real time: delays and time-outs are milliseconds of the steady
// clock, so tests use small ones. Every call is thread-safe.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace SimBus::Usb {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

// A physical device as the tests name it; it stays the same across
// re-enumerations (each of which is a new libusb device at a new address).
using UsbDevice = int;

struct UsbDeviceSpec {
  uint8_t busNumber = 1;
  std::vector<uint8_t> portPath{1};   // port numbers from the root hub, 1 to 7 of them
  Bytes deviceDescriptor;             // the 18 bytes of the device descriptor
  std::vector<Bytes> configurations;  // each whole configuration (wTotalLength bytes); the first is active
  std::vector<uint16_t> languages{0x0409};
  std::map<uint8_t, std::u16string> strings;  // string descriptor index -> text
  int speed = 3;  // what libusb_get_device_speed answers (enum libusb_speed: 2 full, 3 high)
};

// Completion statuses, with libusb_transfer_status's values.
enum class Status { completed = 0, error = 1, timedOut = 2, cancelled = 3, stall = 4, noDevice = 5, overflow = 6 };

enum class TransferKind { control, bulk, interrupt, reset };

struct Setup {
  uint8_t requestType = 0;
  uint8_t request = 0;
  uint16_t value = 0;
  uint16_t index = 0;
  uint16_t length = 0;
  bool in() const { return (requestType & 0x80) != 0; }
  bool standard() const { return (requestType & 0x60) == 0; }
};

// One transfer as the device saw it, recorded when it completed (a reset of
// the device is recorded too, with kind reset).
struct TranscriptEntry {
  Clock::time_point submitted;
  Clock::time_point completed;
  TransferKind kind = TransferKind::control;
  uint8_t endpoint = 0;  // 0 for control; bit 7 set for IN
  Setup setup;           // control transfers only
  Bytes data;            // OUT: what the host sent; IN: what the host received
  int requested = 0;     // the host's buffer length (IN) or data length (OUT)
  bool zeroPacketAdded = false;  // libusb added a zero-length packet (LIBUSB_TRANSFER_ADD_ZERO_PACKET)
  Status status = Status::completed;
};

// What the device answers to a control request.
struct ControlReply {
  enum class Kind { data, stall, noAnswer } kind = Kind::data;
  Bytes data;       // IN: the reply (the bus cuts it to wLength); OUT: ignored
  int delayMs = 0;  // the transfer completes this much later
  static ControlReply ok(Bytes reply = {}, int delayMs = 0) { return {Kind::data, std::move(reply), delayMs}; }
  static ControlReply stall() { return {Kind::stall, {}, 0}; }
  static ControlReply noAnswer() { return {Kind::noAnswer, {}, 0}; }
};

// What a device behaviour may do to its device. Valid only during the call
// that hands it out; the bus lock is held, so a behaviour never calls the
// functions of this header from there.
class DeviceContext {
 public:
  // Queues a message on an IN endpoint, sent in packets of the endpoint's
  // wMaxPacketSize; zeroLengthPacket ends a message that fills its last
  // packet with a zero-length packet (as a device does when the host may
  // expect more).
  virtual void send(uint8_t endpoint, const Bytes& message, int delayMs = 0, bool zeroLengthPacket = true) = 0;
  // Halts an endpoint: the transfers pending on it, and every one until the
  // host clears the halt, stall.
  virtual void stall(uint8_t endpoint) = 0;
  // Leaves the bus and comes back with another device descriptor after
  // delayMs (the product id of a mode switch, say); the control transfer
  // being answered completes first.
  virtual void reenumerate(const Bytes& deviceDescriptor, int delayMs = 0) = 0;
  // The same with every descriptor and string of `spec` (its bus and port
  // path are ignored: the device comes back where it was).
  virtual void reenumerate(const UsbDeviceSpec& spec, int delayMs = 0) = 0;
  virtual uint16_t maxPacketSize(uint8_t endpoint) const = 0;  // 0: no such endpoint in the current settings
  virtual const UsbDeviceSpec& spec() const = 0;

 protected:
  ~DeviceContext() = default;
};

// What a device does beyond the standard requests the bus answers itself
// (GET_DESCRIPTOR of device, configuration and string descriptors,
// GET_STATUS, GET_CONFIGURATION, SET_INTERFACE, CLEAR_FEATURE(ENDPOINT_HALT)).
// A device has a list of behaviours; each request goes to them in order
// until one answers. Calls come under the bus lock, one at a time.
class DeviceBehaviour {
 public:
  virtual ~DeviceBehaviour() = default;
  // A control request; nullopt passes it to the next behaviour (the last
  // one's pass is a stall).
  virtual std::optional<ControlReply> control(DeviceContext& device, const Setup& setup, const Bytes& dataOut);
  // A whole message on an OUT endpoint: its packets up to a short or
  // zero-length one, or up to receiveLimit bytes. The host's transfer has
  // completed by then (stalling an OUT endpoint is a fault's job).
  virtual void received(DeviceContext& device, uint8_t endpoint, const Bytes& message);
  // The most bytes the device takes in as one message on an OUT endpoint.
  virtual size_t receiveLimit(uint8_t endpoint) const;
  // The device came on the bus (plug, re-enumeration); state of the last
  // attachment is gone.
  virtual void attached(DeviceContext& device);
  // The host reset the device (libusb_reset_device). A device that comes
  // back as another one (a firmware loader) calls reenumerate here, and
  // libusb_reset_device answers LIBUSB_ERROR_NOT_FOUND as libusb does when
  // the descriptors change.
  virtual void busReset(DeviceContext& device);
  virtual void alternateSettingSelected(DeviceContext& device, uint8_t interfaceNumber, uint8_t alternateSetting);
};

// Forgets every USB device and fault (the devices leave the bus first, so
// open handles behave as unplugged).
void reset();

// Throws std::invalid_argument for a device descriptor that is not 18 bytes,
// no configuration, or a bus place taken by a plugged device.
UsbDevice plug(UsbDeviceSpec spec, std::vector<std::shared_ptr<DeviceBehaviour>> behaviours = {});
// Pending transfers complete with LIBUSB_TRANSFER_NO_DEVICE; open handles
// stay valid and answer LIBUSB_ERROR_NO_DEVICE.
void unplug(UsbDevice device);
// Back on the bus at the same place (a new address), with the description it was plugged with.
void replug(UsbDevice device);
// Leaves the bus and comes back at the same place as `spec` says (its bus
// and port path are ignored), after delayMs; the behaviours stay.
void reenumerate(UsbDevice device, UsbDeviceSpec spec, int delayMs = 0);
bool plugged(UsbDevice device);
UsbDeviceSpec spec(UsbDevice device);  // the current one (after any re-enumeration)
uint16_t productId(UsbDevice device);
uint8_t address(UsbDevice device);

// Sends a message on an IN endpoint as DeviceContext::send does.
void sendIn(UsbDevice device, uint8_t endpoint, const Bytes& message, int delayMs = 0, bool zeroLengthPacket = true);
// Halts an endpoint as DeviceContext::stall does.
void stallEndpoint(UsbDevice device, uint8_t endpoint);

// Faults, matched against each transfer as it reaches the device, in the
// order they were added; the first that matches takes the transfer.
struct TransferMatch {
  std::optional<TransferKind> kind;   // nullopt: control, bulk and interrupt
  std::optional<uint8_t> endpoint;    // endpoint address with its direction bit (0: control)
  std::optional<uint8_t> request;     // control: bRequest
  std::optional<uint8_t> requestType; // control: bmRequestType
};
struct Fault {
  enum class Action {
    fail,        // completes at once with `status`; the device never sees it
    stall,       // the endpoint halts (control: the request stalls)
    shortReply,  // an IN transfer gets at most `length` bytes of its reply
    noAnswer,    // never answered: it ends by its time-out or a cancel
    unplug,      // the device leaves the bus as the transfer arrives
    delay,       // handled normally, completed `delayMs` later
  };
  TransferMatch match;
  Action action = Action::fail;
  int skip = 0;    // matching transfers let through before the fault acts
  int times = 1;   // matching transfers it then takes; -1: every one
  Status status = Status::error;
  int length = 0;
  int delayMs = 0;
};
void addFault(UsbDevice device, Fault fault);
void clearFaults(UsbDevice device);
// libusb_open answers this libusb error (0: opens normally).
void setOpenError(UsbDevice device, int libusbError);

// Observations.
std::vector<TranscriptEntry> transcript(UsbDevice device);
void clearTranscript(UsbDevice device);
struct EndpointCounts {
  int cancels = 0;     // transfers that libusb_cancel_transfer found pending
  int clearHalts = 0;  // libusb_clear_halt calls
  int stalls = 0;      // transfers that completed with a stall
};
EndpointCounts endpointCounts(UsbDevice device, uint8_t endpoint);
int resetCount(UsbDevice device);        // libusb_reset_device calls
int pendingTransfers(UsbDevice device);  // submitted and not yet completed
int openHandles(UsbDevice device);       // libusb handles open on the current attachment
bool claimed(UsbDevice device, uint8_t interfaceNumber);
uint8_t alternateSetting(UsbDevice device, uint8_t interfaceNumber);
int contexts();                          // libusb contexts between libusb_init and libusb_exit

}  // namespace SimBus::Usb
