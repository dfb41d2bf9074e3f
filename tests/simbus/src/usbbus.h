// The state behind the USB side of the simulated bus, shared by its control
// functions (simbus/usb.h) and the fake libusb face. One lock guards it all;
// the face's contexts wait on their own condition variables with it.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "simbus/usb.h"
#include "usbconfiguration.h"

namespace SimBus::Usb {

// One stay of a physical device on the bus.
struct Attachment {
  UsbDevice device = 0;
  int generation = 0;
  uint8_t busNumber = 0;
  std::vector<uint8_t> portPath;
  uint8_t address = 0;
  std::shared_ptr<const UsbDeviceSpec> spec;
};

// A transfer the host submitted; the face owns it and keeps it alive until
// it completes or is dropped.
struct HostTransfer {
  UsbDevice device = 0;
  int generation = 0;
  const void* handle = nullptr;
  TransferKind kind = TransferKind::control;
  uint8_t endpoint = 0;
  Setup setup;
  Bytes out;
  int capacity = 0;  // IN: the host's buffer length
  bool addZeroPacket = false;
  std::optional<Clock::time_point> deadline;
  // Called under the bus lock when the transfer completes (status and `in` set).
  std::function<void(HostTransfer&)> done;

  // The bus's bookkeeping.
  bool pending = false;
  Clock::time_point submitted;
  Bytes in;
  Status status = Status::completed;
  bool ignored = false;  // a no-answer fault: never served
  std::optional<Clock::time_point> completeAt;
  std::optional<Clock::time_point> notBefore;
  std::optional<size_t> truncateTo;
};

class BusListener {
 public:
  virtual void attached(const Attachment& attachment) = 0;
  virtual void detached(const Attachment& attachment) = 0;
  virtual void wake() = 0;  // something changed: deadlines may have moved

 protected:
  ~BusListener() = default;
};

struct EndpointState {
  uint8_t address = 0;
  uint8_t interfaceNumber = 0;
  uint8_t attributes = 0;
  uint16_t maxPacketSize = 0;
  bool halted = false;
  struct Packet {
    Bytes data;
    Clock::time_point due;
  };
  std::deque<Packet> packets;         // IN: sent by the device, not yet taken
  std::deque<HostTransfer*> waiting;  // IN: transfers waiting for packets
  Bytes assembling;                   // OUT: the message so far
};

struct PhysicalDevice {
  UsbDevice id = 0;
  UsbDeviceSpec spec;
  std::shared_ptr<const UsbDeviceSpec> current;  // what the current attachment shows
  std::optional<ParsedConfiguration> configuration;
  bool attached = false;
  int generation = 0;
  uint8_t address = 0;
  std::vector<std::shared_ptr<DeviceBehaviour>> behaviours;
  std::map<uint8_t, uint8_t> altSettings;
  std::map<uint8_t, const void*> claims;
  std::map<uint8_t, EndpointState> endpoints;
  std::map<uint8_t, EndpointCounts> counts;
  std::set<HostTransfer*> pending;
  std::vector<TranscriptEntry> transcript;
  std::vector<Fault> faults;
  int resets = 0;
  int openError = 0;
  int openHandles = 0;
};

class UsbBus {
 public:
  static UsbBus& instance();

  std::mutex mutex;
  // Everything below: callers hold the mutex.
  std::vector<BusListener*> listeners;
  std::map<UsbDevice, std::unique_ptr<PhysicalDevice>> devices;
  int contexts = 0;

  PhysicalDevice& find(UsbDevice device);                      // throws for an unknown device
  PhysicalDevice* attachedAs(UsbDevice device, int generation);  // null when gone
  std::vector<Attachment> attachments() const;

  UsbDevice plug(UsbDeviceSpec spec, std::vector<std::shared_ptr<DeviceBehaviour>> behaviours);
  void attach(PhysicalDevice& device);
  void detach(PhysicalDevice& device);

  // Submits a transfer: 0 or a libusb error (nothing pending then).
  int submit(HostTransfer& transfer);
  bool cancel(HostTransfer& transfer);
  void drop(HostTransfer& transfer);  // forgets it without completing it
  // A request libusb makes through an ioctl of its own (clear halt, set
  // alternate setting): answered at once.
  Status standardRequest(PhysicalDevice& device, const Setup& setup);
  bool hasAlternateSetting(const PhysicalDevice& device, uint8_t interfaceNumber, uint8_t alternateSetting) const;
  int claim(PhysicalDevice& device, const void* handle, uint8_t interfaceNumber);
  int release(PhysicalDevice& device, const void* handle, uint8_t interfaceNumber);
  void releaseAll(PhysicalDevice& device, const void* handle);
  int resetDevice(PhysicalDevice& device);  // 0, or LIBUSB_ERROR_NOT_FOUND when the device re-enumerates

  void send(PhysicalDevice& device, uint8_t endpoint, const Bytes& message, int delayMs, bool zeroLengthPacket);
  void halt(PhysicalDevice& device, uint8_t endpoint);

  // A device leaving and coming back as `spec` (bus and port path kept).
  struct Reenumeration {
    Clock::time_point due;
    UsbDevice device;
    int generation;
    UsbDeviceSpec spec;
  };
  void scheduleReenumeration(Reenumeration reenumeration);

  // Completes whatever is due and answers when the next thing falls due.
  Clock::time_point advance();
  void wakeAll();

 private:

  void complete(PhysicalDevice& device, HostTransfer& transfer, Status status);
  std::optional<Fault> takeFault(PhysicalDevice& device, const HostTransfer& transfer);
  std::optional<ControlReply> answerControl(PhysicalDevice& device, const Setup& setup, const Bytes& dataOut);
  std::optional<ControlReply> answerStandard(PhysicalDevice& device, const Setup& setup);
  bool selectAlternateSetting(PhysicalDevice& device, uint8_t interfaceNumber, uint8_t alternateSetting);
  // The endpoints of the selected settings; those of `changedInterface` start afresh.
  void rebuildEndpoints(PhysicalDevice& device, std::optional<uint8_t> changedInterface = std::nullopt);
  void submitControl(PhysicalDevice& device, HostTransfer& transfer, const std::optional<Fault>& fault);
  void submitOut(PhysicalDevice& device, EndpointState& endpoint, HostTransfer& transfer, const std::optional<Fault>& fault);
  void submitIn(PhysicalDevice& device, EndpointState& endpoint, HostTransfer& transfer, const std::optional<Fault>& fault);
  void deliverIn(PhysicalDevice& device, EndpointState& endpoint, Clock::time_point now);
  void finishOrDelay(PhysicalDevice& device, HostTransfer& transfer, int delayMs);

  std::vector<Reenumeration> reenumerations_;
  std::map<uint8_t, uint8_t> nextAddress_;  // per bus
  UsbDevice nextDevice_ = 1;
};

}  // namespace SimBus::Usb
