/*
 * Simulates USB devices and the host transfers made to them, entirely in memory. A submitted
 * transfer is first matched against the device's injected faults, then goes down the control, OUT
 * or IN path, where the standard requests or the device's behaviours answer it; complete records
 * the result and calls the host back. Work that must wait stays in the pending sets and packet
 * queues until advance finds it due, and advance returns the time at which it is next needed. A
 * generation number, raised at each attach, keeps late work from reaching a device that has since
 * come back. The methods take no lock of their own, although they share these maps and queues.
 */
#include "usbbus.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace SimBus::Usb {

// libusb's error codes, without its header in this library.
namespace LibusbError {
constexpr int noDevice = -4;
constexpr int notFound = -5;
constexpr int busy = -6;
}  // namespace LibusbError

// No value means "not mine": answerControl then asks the next behaviour, and if none answers,
// submitControl stalls the request.
std::optional<ControlReply> DeviceBehaviour::control(DeviceContext&, const Setup&, const Bytes&) { return std::nullopt; }
void DeviceBehaviour::received(DeviceContext&, uint8_t, const Bytes&) {}
// submitOut takes the smallest limit among the behaviours, so this default leaves the message
// boundary to short packets.
size_t DeviceBehaviour::receiveLimit(uint8_t) const { return SIZE_MAX; }
void DeviceBehaviour::attached(DeviceContext&) {}
void DeviceBehaviour::busReset(DeviceContext&) {}
void DeviceBehaviour::alternateSettingSelected(DeviceContext&, uint8_t, uint8_t) {}

// What a behaviour may do to its device, under the bus lock.
class ContextImpl final : public DeviceContext {
 public:
  ContextImpl(UsbBus& bus, PhysicalDevice& device) : bus_(bus), device_(device) {}
  void send(uint8_t endpoint, const Bytes& message, int delayMs, bool zeroLengthPacket) override {
    bus_.send(device_, endpoint, message, delayMs, zeroLengthPacket);
  }
  void stall(uint8_t endpoint) override { bus_.halt(device_, endpoint); }
  // Starts from a copy of the current spec, so configurations, strings and languages carry over
  // and just the device descriptor changes.
  void reenumerate(const Bytes& deviceDescriptor, int delayMs) override {
    UsbDeviceSpec spec = *device_.current;
    spec.deviceDescriptor = deviceDescriptor;
    reenumerate(spec, delayMs);
  }
  void reenumerate(const UsbDeviceSpec& spec, int delayMs) override {
    // A negative delay counts as zero, and even a zero delay waits for the next advance, so the
    // device is not torn down underneath the behaviour that asks for this. The generation ties the
    // request to the present attachment.
    bus_.scheduleReenumeration(UsbBus::Reenumeration{Clock::now() + std::chrono::milliseconds(std::max(delayMs, 0)),
                                                     device_.id, device_.generation, spec});
  }
  // Zero means that the endpoint is not part of the currently selected settings, so a caller must
  // check before dividing by the result.
  uint16_t maxPacketSize(uint8_t endpoint) const override {
    auto found = device_.endpoints.find(endpoint);
    return found == device_.endpoints.end() ? 0 : found->second.maxPacketSize;
  }
  const UsbDeviceSpec& spec() const override { return *device_.current; }

 private:
  UsbBus& bus_;
  PhysicalDevice& device_;
};

UsbBus& UsbBus::instance() {
  static UsbBus bus;
  return bus;
}

PhysicalDevice& UsbBus::find(UsbDevice device) {
  auto found = devices.find(device);
  if (found == devices.end())
    throw std::invalid_argument("simbus: no USB device " + std::to_string(device));
  return *found->second;
}

// Finds a device only while it is on the bus in the same attachment. A transfer made for
// generation 1 gets null once the device has re-enumerated as generation 2, although the id is
// unchanged.
PhysicalDevice* UsbBus::attachedAs(UsbDevice device, int generation) {
  auto found = devices.find(device);
  if (found == devices.end() || !found->second->attached || found->second->generation != generation)
    return nullptr;
  return found->second.get();
}

std::vector<Attachment> UsbBus::attachments() const {
  std::vector<Attachment> result;
  for (const auto& [id, device] : devices)
    if (device->attached)
      result.push_back(Attachment{id, device->generation, device->spec.busNumber, device->spec.portPath,
                                  device->address, device->current});
  return result;
}

// All checks come before the first change, so a refused device uses up no id and leaves the bus as
// it was. Descriptor bytes 0 and 1 are its length and type. A detached device does not block its
// old port.
UsbDevice UsbBus::plug(UsbDeviceSpec spec, std::vector<std::shared_ptr<DeviceBehaviour>> behaviours) {
  if (spec.deviceDescriptor.size() != 18 || spec.deviceDescriptor[0] != 18 || spec.deviceDescriptor[1] != 1)
    throw std::invalid_argument("simbus: a USB device needs an 18-byte device descriptor");
  if (spec.configurations.empty())
    throw std::invalid_argument("simbus: a USB device needs a configuration");
  if (spec.portPath.empty() || spec.portPath.size() > 7)
    throw std::invalid_argument("simbus: a port path has 1 to 7 ports");
  for (const auto& [id, other] : devices)
    if (other->attached && other->spec.busNumber == spec.busNumber && other->spec.portPath == spec.portPath)
      throw std::invalid_argument("simbus: a device is plugged at that bus and port path already");
  auto device = std::make_unique<PhysicalDevice>();
  device->id = nextDevice_++;
  device->spec = std::move(spec);
  device->behaviours = std::move(behaviours);
  // The reference is taken before the pointer moves into the map; it stays valid because the map
  // takes over the same heap object.
  PhysicalDevice& placed = *device;
  devices.emplace(placed.id, std::move(device));
  attach(placed);
  return placed.id;
}

// Serves both a first plug and a return after re-enumeration, so it resets what belonged to the
// previous attachment: settings, claims and open handles. Endpoints are built before the
// behaviours are told, which lets a behaviour queue data at once, and the listeners hear of the
// device last.
void UsbBus::attach(PhysicalDevice& device) {
  device.attached = true;
  ++device.generation;
  // A bus seen for the first time starts with 0 here and so hands out 2. After 127 the stored
  // value is 128, which brings the next device back to 2.
  uint8_t& next = nextAddress_[device.spec.busNumber];
  if (next < 2 || next > 127)
    next = 2;  // address 1 is the root hub's
  device.address = next++;
  // An immutable snapshot shared with the attachments given out; a later re-enumeration installs a
  // new one and leaves holders of this one undisturbed.
  device.current = std::make_shared<const UsbDeviceSpec>(device.spec);
  device.configuration = parseConfiguration(device.spec.configurations.front());
  device.altSettings.clear();
  device.claims.clear();
  device.openHandles = 0;
  rebuildEndpoints(device);
  ContextImpl context(*this, device);
  for (auto& behaviour : device.behaviours)
    behaviour->attached(context);
  const Attachment attachment{device.id, device.generation, device.spec.busNumber, device.spec.portPath,
                              device.address, device.current};
  for (BusListener* listener : listeners)
    listener->attached(attachment);
  wakeAll();
}

// Takes the device off the bus but keeps its object in the map, so its transcript and counts
// remain and it can attach again. Does nothing if it is already off.
void UsbBus::detach(PhysicalDevice& device) {
  if (!device.attached)
    return;
  // Cleared before the callbacks run, so a callback that submits again gets noDevice instead of
  // adding to a device that is leaving.
  device.attached = false;
  // A copy, because complete erases each transfer from the set being walked.
  const std::vector<HostTransfer*> pending(device.pending.begin(), device.pending.end());
  for (HostTransfer* transfer : pending)
    complete(device, *transfer, Status::noDevice);
  device.endpoints.clear();
  device.claims.clear();
  // A return scheduled for this attachment must not happen after it has ended. The entries advance
  // is working through were moved out of this list beforehand and are unaffected.
  std::erase_if(reenumerations_, [&](const Reenumeration& r) { return r.device == device.id; });
  const Attachment attachment{device.id, device.generation, device.spec.busNumber, device.spec.portPath,
                              device.address, device.current};
  for (BusListener* listener : listeners)
    listener->detached(attachment);
  wakeAll();
}

// Builds the endpoint map anew from the selected settings, then carries over the old state that
// still applies. Without a changedInterface, every endpoint that still exists on the same
// interface is kept, along with its halt flag, queued packets and half-assembled message.
void UsbBus::rebuildEndpoints(PhysicalDevice& device, std::optional<uint8_t> changedInterface) {
  std::map<uint8_t, EndpointState> endpoints;
  if (device.configuration) {
    for (const ParsedInterface& interface : device.configuration->interfaces) {
      const uint8_t number = interface.altSettings.front().number();
      // An interface with no recorded choice uses setting 0.
      const uint8_t selected = device.altSettings.count(number) ? device.altSettings[number] : 0;
      for (const ParsedAltSetting& alt : interface.altSettings) {
        if (alt.alternateSetting() != selected)
          continue;
        for (const ParsedEndpoint& parsed : alt.endpoints) {
          EndpointState state;
          state.address = parsed.address();
          state.interfaceNumber = number;
          state.attributes = parsed.attributes();
          // The low 11 bits are the packet size; the bits above them describe extra transactions.
          // A field of 0x1400 gives 0x400, which is 1024 bytes.
          state.maxPacketSize = static_cast<uint16_t>(parsed.maxPacketSize() & 0x7FF);
          // The size is also the step of the loops that cut messages into packets in submitOut and
          // send, which would not advance with zero.
          if (state.maxPacketSize == 0)
            state.maxPacketSize = 1;  // a zero size would make every packet short; keep the arithmetic sane
          endpoints.emplace(state.address, std::move(state));
        }
        break;
      }
    }
  }
  // Endpoints of other interfaces keep what is in flight on them; a new
  // setting ends what was pending on the interface's old endpoints, as the
  // host controller flushes them.
  for (auto& [address, old] : device.endpoints) {
    auto kept = endpoints.find(address);
    if (kept != endpoints.end() && old.interfaceNumber != changedInterface && kept->second.interfaceNumber == old.interfaceNumber) {
      kept->second = std::move(old);
      continue;
    }
    // Walks a copy, since complete removes the transfer from the waiting queues.
    for (HostTransfer* transfer : std::deque<HostTransfer*>(old.waiting))
      complete(device, *transfer, Status::error);
    old.waiting.clear();
  }
  device.endpoints = std::move(endpoints);
}

// Picks at most one fault for a transfer, the first in list order that matches and has no skips
// left. With skip 1 and times 2, the first matching transfer passes, the second and third are hit,
// and the fault is then erased. A times value of 0 is not counted down, so that fault stays.
std::optional<Fault> UsbBus::takeFault(PhysicalDevice& device, const HostTransfer& transfer) {
  for (auto it = device.faults.begin(); it != device.faults.end(); ++it) {
    const TransferMatch& match = it->match;
    // A fault that names no kind fits every kind except a reset, which has to be named.
    if (match.kind ? *match.kind != transfer.kind : transfer.kind == TransferKind::reset)
      continue;
    if (match.endpoint && *match.endpoint != transfer.endpoint)
      continue;
    if (match.request && (transfer.kind != TransferKind::control || *match.request != transfer.setup.request))
      continue;
    if (match.requestType && (transfer.kind != TransferKind::control || *match.requestType != transfer.setup.requestType))
      continue;
    // Using up a skip does not end the search: a later fault in the list may still hit this same
    // transfer.
    if (it->skip > 0) {
      --it->skip;
      continue;
    }
    // Copied first, because the entry may be erased before the return.
    Fault fault = *it;
    if (it->times > 0 && --it->times == 0)
      device.faults.erase(it);
    return fault;
  }
  return std::nullopt;
}

// A nonzero result means that the transfer was not accepted and its callback will not run. With 0
// the callback may have run already, before this returns. The bus keeps a pointer to the transfer,
// so the caller must keep it alive until it completes or is dropped.
int UsbBus::submit(HostTransfer& transfer) {
  PhysicalDevice* device = attachedAs(transfer.device, transfer.generation);
  if (!device)
    return LibusbError::noDevice;
  EndpointState* endpoint = nullptr;
  if (transfer.kind != TransferKind::control) {
    auto found = device->endpoints.find(transfer.endpoint);
    if (found == device->endpoints.end())
      return LibusbError::notFound;
    endpoint = &found->second;
  }
  transfer.pending = true;
  transfer.submitted = Clock::now();
  // Clears what an earlier run left, so one transfer object can be submitted again. The deadline
  // is not touched: advance uses whatever the caller has set.
  transfer.in.clear();
  transfer.status = Status::completed;
  transfer.ignored = false;
  transfer.completeAt.reset();
  transfer.notBefore.reset();
  transfer.truncateTo.reset();
  // Entered before the faults are applied, because complete and detach work on transfers in this
  // set; an unplug fault relies on detach to end this one with noDevice.
  device->pending.insert(&transfer);
  const std::optional<Fault> fault = takeFault(*device, transfer);
  if (fault && fault->action == Fault::Action::fail) {
    complete(*device, transfer, fault->status);
  } else if (fault && fault->action == Fault::Action::unplug) {
    detach(*device);
  } else if (fault && fault->action == Fault::Action::noAnswer) {
    // Nothing will make it due, so it stays pending until its deadline, a cancel, a reset or a
    // detach ends it.
    transfer.ignored = true;
  } else if (!endpoint) {
    submitControl(*device, transfer, fault);
  } else if (transfer.endpoint & 0x80) {
    submitIn(*device, *endpoint, transfer, fault);
  } else {
    submitOut(*device, *endpoint, transfer, fault);
  }
  wakeAll();
  return 0;
}

// Without a delay the callback runs inside the submit call. Otherwise the transfer stays pending
// and advance completes it.
void UsbBus::finishOrDelay(PhysicalDevice& device, HostTransfer& transfer, int delayMs) {
  if (delayMs <= 0) {
    complete(device, transfer, Status::completed);
    return;
  }
  transfer.completeAt = Clock::now() + std::chrono::milliseconds(delayMs);
}

void UsbBus::submitControl(PhysicalDevice& device, HostTransfer& transfer, const std::optional<Fault>& fault) {
  // Unlike the stall in submitOut or submitIn, this ends one request and leaves no halt behind, so
  // the next control transfer is answered normally.
  if (fault && fault->action == Fault::Action::stall) {
    complete(device, transfer, Status::stall);
    return;
  }
  // Kept because a behaviour runs inside answerControl and may change the attachment; the pending,
  // attached and generation checks after it catch the different ways this transfer can have lost
  // its device.
  const uint64_t generation = static_cast<uint64_t>(device.generation);
  std::optional<ControlReply> reply = answerControl(device, transfer.setup, transfer.out);
  if (!transfer.pending || !device.attached || static_cast<uint64_t>(device.generation) != generation)
    return;  // the answer took the device off the bus
  if (!reply || reply->kind == ControlReply::Kind::stall) {
    complete(device, transfer, Status::stall);
    return;
  }
  if (reply->kind == ControlReply::Kind::noAnswer) {
    transfer.ignored = true;
    return;
  }
  if (transfer.setup.in()) {
    transfer.in = std::move(reply->data);
    // The host gets no more than it asked for: a request for 9 bytes of a 32-byte configuration
    // returns the first 9.
    if (transfer.in.size() > transfer.setup.length)
      transfer.in.resize(transfer.setup.length);
    if (fault && fault->action == Fault::Action::shortReply && transfer.in.size() > static_cast<size_t>(fault->length))
      transfer.in.resize(static_cast<size_t>(std::max(fault->length, 0)));
  }
  // The two delays add up: a reply delayed by 20 ms under a 30 ms fault completes after 50 ms.
  const int delay = reply->delayMs + (fault && fault->action == Fault::Action::delay ? fault->delayMs : 0);
  finishOrDelay(device, transfer, delay);
}

// Cuts the host's data into packets, joins them into messages for the behaviours, completes the
// transfer and then delivers the messages. Assembly state lives in the endpoint, so one message
// may span several transfers.
void UsbBus::submitOut(PhysicalDevice& device, EndpointState& endpoint, HostTransfer& transfer,
                       const std::optional<Fault>& fault) {
  if (endpoint.halted) {
    complete(device, transfer, Status::stall);
    return;
  }
  if (fault && fault->action == Fault::Action::stall) {
    // The halt outlasts this transfer: later ones stall as well until the host clears the halt or
    // the endpoint is rebuilt from scratch.
    endpoint.halted = true;
    complete(device, transfer, Status::stall);
    return;
  }
  // The packets on the wire: a message ends at a short packet (a zero-length
  // one included) or when the device's buffer is full.
  const size_t packetSize = endpoint.maxPacketSize;
  // With 64-byte packets, 130 bytes become 64, 64 and 2. For 128 bytes there are two full packets,
  // and an empty third if addZeroPacket is set. An empty transfer is still one empty packet.
  std::vector<Bytes> packets;
  for (size_t at = 0; at < transfer.out.size(); at += packetSize)
    packets.emplace_back(transfer.out.begin() + static_cast<long>(at),
                         transfer.out.begin() + static_cast<long>(std::min(at + packetSize, transfer.out.size())));
  if (transfer.out.empty() || (transfer.addZeroPacket && transfer.out.size() % packetSize == 0))
    packets.emplace_back();
  size_t limit = SIZE_MAX;
  for (auto& behaviour : device.behaviours)
    limit = std::min(limit, behaviour->receiveLimit(endpoint.address));
  std::vector<Bytes> messages;
  for (const Bytes& packet : packets) {
    endpoint.assembling.insert(endpoint.assembling.end(), packet.begin(), packet.end());
    // The limit is tested after a whole packet has been added, so a message can exceed it: with a
    // limit of 100 and 64-byte packets it ends at 128 bytes. If neither condition holds, the bytes
    // wait for the next transfer.
    if (packet.size() < packetSize || endpoint.assembling.size() >= limit) {
      messages.push_back(std::move(endpoint.assembling));
      // A moved-from vector has no promised content, so it is emptied explicitly before the next
      // message.
      endpoint.assembling.clear();
    }
  }
  // The host's transfer ends when the device has taken its packets; what
  // the device makes of them (its replies) comes after.
  const uint8_t address = endpoint.address;
  // Taken before the transfer completes, together with the address: the callback may detach the
  // device or rebuild its endpoints, after which the endpoint reference must not be used.
  const int generation = device.generation;
  finishOrDelay(device, transfer, fault && fault->action == Fault::Action::delay ? fault->delayMs : 0);
  for (const Bytes& message : messages) {
    // Tested for each message, because the callback or the handling of an earlier message may have
    // taken the device off the bus.
    if (!device.attached || device.generation != generation)
      break;
    ContextImpl context(*this, device);
    for (auto& behaviour : device.behaviours)
      behaviour->received(context, address, message);
  }
}

void UsbBus::submitIn(PhysicalDevice& device, EndpointState& endpoint, HostTransfer& transfer,
                      const std::optional<Fault>& fault) {
  if (endpoint.halted) {
    complete(device, transfer, Status::stall);
    return;
  }
  if (fault && fault->action == Fault::Action::stall) {
    // This stalls the transfers that were already waiting. The new one has not joined the queue
    // yet, so it is completed separately.
    halt(device, endpoint.address);
    complete(device, transfer, Status::stall);
    return;
  }
  // Applied by complete when the transfer succeeds, so the packets are still consumed whole and
  // the cut bytes do not turn up in the next transfer.
  if (fault && fault->action == Fault::Action::shortReply)
    transfer.truncateTo = static_cast<size_t>(std::max(fault->length, 0));
  // Since deliverIn looks at the front of the queue, a held transfer also holds back those queued
  // behind it, which keeps their order.
  if (fault && fault->action == Fault::Action::delay)
    transfer.notBefore = Clock::now() + std::chrono::milliseconds(fault->delayMs);
  endpoint.waiting.push_back(&transfer);
  deliverIn(device, endpoint, Clock::now());
}

// Pairs queued packets with waiting transfers, both in order. A transfer stays at the front and
// collects packets until a short one arrives or its buffer is exactly full. With 64-byte packets,
// 64, 64 and 10 bytes complete a 512-byte transfer at 138, while a 128-byte transfer is done after
// the second. No pop is needed here, because complete takes the transfer out of the queue.
void UsbBus::deliverIn(PhysicalDevice& device, EndpointState& endpoint, Clock::time_point now) {
  while (!endpoint.halted && !endpoint.waiting.empty() && !endpoint.packets.empty() &&
         endpoint.packets.front().due <= now) {
    HostTransfer& transfer = *endpoint.waiting.front();
    if (transfer.notBefore && *transfer.notBefore > now)
      return;
    EndpointState::Packet packet = std::move(endpoint.packets.front());
    endpoint.packets.pop_front();
    // What is left of the buffer: a 100-byte transfer that has taken 64 bytes has room for 36, so
    // another 64-byte packet fills it, loses its last 28 bytes and ends in overflow.
    const size_t room = static_cast<size_t>(transfer.capacity) - transfer.in.size();
    if (packet.data.size() > room) {
      // More than the buffer holds: the host controller reports babble.
      transfer.in.insert(transfer.in.end(), packet.data.begin(), packet.data.begin() + static_cast<long>(room));
      complete(device, transfer, Status::overflow);
      continue;
    }
    transfer.in.insert(transfer.in.end(), packet.data.begin(), packet.data.end());
    if (packet.data.size() < endpoint.maxPacketSize || transfer.in.size() == static_cast<size_t>(transfer.capacity))
      complete(device, transfer, Status::completed);
  }
}

// Ends a transfer with a status, writes its transcript entry and runs its callback. The pending
// check makes a second call harmless, which matters because callbacks can complete other transfers
// while a caller walks its copied list.
void UsbBus::complete(PhysicalDevice& device, HostTransfer& transfer, Status status) {
  if (!transfer.pending)
    return;
  transfer.pending = false;
  device.pending.erase(&transfer);
  // Unlinked from the queues before the callback runs, so the callback can submit the same object
  // again.
  for (auto& [address, endpoint] : device.endpoints)
    std::erase(endpoint.waiting, &transfer);
  if (status == Status::completed && transfer.truncateTo && transfer.in.size() > *transfer.truncateTo)
    transfer.in.resize(*transfer.truncateTo);
  transfer.status = status;
  const bool in = transfer.kind == TransferKind::control ? transfer.setup.in() : (transfer.endpoint & 0x80) != 0;
  TranscriptEntry entry;
  entry.submitted = transfer.submitted;
  entry.completed = Clock::now();
  entry.kind = transfer.kind;
  entry.endpoint = transfer.endpoint;
  entry.setup = transfer.setup;
  entry.data = in ? transfer.in : transfer.out;
  // A control transfer records the length in its setup, an IN transfer the size of its buffer, and
  // an OUT transfer the number of bytes sent.
  entry.requested = transfer.kind == TransferKind::control ? transfer.setup.length
                    : in                                   ? transfer.capacity
                                                           : static_cast<int>(transfer.out.size());
  entry.zeroPacketAdded = transfer.addZeroPacket && !in && !transfer.out.empty();
  entry.status = status;
  device.transcript.push_back(std::move(entry));
  if (status == Status::stall)
    ++device.counts[transfer.endpoint].stalls;
  // Comes last, since the callback may reuse or free the transfer; nothing may touch it
  // afterwards.
  if (transfer.done)
    transfer.done(transfer);
}

// False means that there was nothing left to cancel, for example because the transfer had just
// completed. On success the callback has already run with the cancelled status, and bytes received
// so far remain in the transfer.
bool UsbBus::cancel(HostTransfer& transfer) {
  if (!transfer.pending)
    return false;
  auto found = devices.find(transfer.device);
  if (found == devices.end())
    return false;
  ++found->second->counts[transfer.endpoint].cancels;
  complete(*found->second, transfer, Status::cancelled);
  wakeAll();
  return true;
}

// Forgets a transfer without a callback, a transcript entry or a status, for an owner whose
// transfer object is about to go away.
void UsbBus::drop(HostTransfer& transfer) {
  if (!transfer.pending)
    return;
  transfer.pending = false;
  auto found = devices.find(transfer.device);
  if (found == devices.end())
    return;
  found->second->pending.erase(&transfer);
  for (auto& [address, endpoint] : found->second->endpoints)
    std::erase(endpoint.waiting, &transfer);
}

// Standard requests are tried first, so a behaviour cannot replace, say, the device descriptor. It
// does get the standard requests that answerStandard leaves open, such as other descriptor types.
// The first behaviour to answer wins.
std::optional<ControlReply> UsbBus::answerControl(PhysicalDevice& device, const Setup& setup, const Bytes& dataOut) {
  if (setup.standard())
    if (auto reply = answerStandard(device, setup))
      return reply;
  ContextImpl context(*this, device);
  for (auto& behaviour : device.behaviours)
    if (auto reply = behaviour->control(context, setup, dataOut))
      return reply;
  return std::nullopt;
}

namespace {

// Two header bytes, then the UTF-16 units with the low byte first. "AB" becomes 6, 3, 0x41, 0,
// 0x42, 0. The length has to fit in one byte, so text beyond 126 units is cut off at 254 bytes.
Bytes stringDescriptor(const std::u16string& text) {
  Bytes bytes{0, 3};
  for (char16_t unit : text) {
    if (bytes.size() + 2 > 254)
      break;
    bytes.push_back(static_cast<uint8_t>(unit & 0xFF));
    bytes.push_back(static_cast<uint8_t>(unit >> 8));
  }
  bytes[0] = static_cast<uint8_t>(bytes.size());
  return bytes;
}

}  // namespace

std::optional<ControlReply> UsbBus::answerStandard(PhysicalDevice& device, const Setup& setup) {
  const UsbDeviceSpec& spec = *device.current;
  // Reads a descriptor: the high byte of value is its type and the low byte its index, so 0x0302
  // asks for string 2. A missing configuration or string stalls, while an unknown type is passed
  // on to the behaviours.
  if (setup.requestType == 0x80 && setup.request == 6) {
    const uint8_t type = static_cast<uint8_t>(setup.value >> 8);
    const uint8_t index = static_cast<uint8_t>(setup.value & 0xFF);
    if (type == 1)
      return ControlReply::ok(spec.deviceDescriptor);
    if (type == 2)
      return index < spec.configurations.size() ? ControlReply::ok(spec.configurations[index]) : ControlReply::stall();
    if (type == 3) {
      // String 0 is the list of languages rather than text. The single language 0x0409 is sent as
      // 4, 3, 0x09, 0x04.
      if (index == 0) {
        Bytes languages{static_cast<uint8_t>(2 + 2 * spec.languages.size()), 3};
        for (uint16_t language : spec.languages) {
          languages.push_back(static_cast<uint8_t>(language & 0xFF));
          languages.push_back(static_cast<uint8_t>(language >> 8));
        }
        return ControlReply::ok(languages);
      }
      auto found = spec.strings.find(index);
      return found == spec.strings.end() ? ControlReply::stall() : ControlReply::ok(stringDescriptor(found->second));
    }
    return std::nullopt;
  }
  if (setup.requestType == 0x80 && setup.request == 0)
    return ControlReply::ok({0, 0});
  if (setup.requestType == 0x80 && setup.request == 8)
    return ControlReply::ok({device.configuration ? device.configuration->configurationValue() : uint8_t{1}});
  // Accepts just the configuration parsed at attach, which is the first in the spec. Selecting it
  // again leaves settings, halts and queues as they are.
  if (setup.requestType == 0x00 && setup.request == 9)
    return device.configuration && setup.value == device.configuration->configurationValue() ? ControlReply::ok()
                                                                                              : ControlReply::stall();
  if (setup.requestType == 0x01 && setup.request == 0x0B)
    return selectAlternateSetting(device, static_cast<uint8_t>(setup.index), static_cast<uint8_t>(setup.value))
               ? ControlReply::ok()
               : ControlReply::stall();
  // Clears an endpoint's halt; index holds the endpoint address, such as 0x81. A half-assembled
  // OUT message is discarded, while IN packets queued during the halt are kept and can flow again.
  if (setup.requestType == 0x02 && setup.request == 1 && setup.value == 0) {
    auto found = device.endpoints.find(static_cast<uint8_t>(setup.index));
    if (found == device.endpoints.end())
      return ControlReply::stall();
    found->second.halted = false;
    found->second.assembling.clear();
    ++device.counts[found->first].clearHalts;
    deliverIn(device, found->second, Clock::now());
    return ControlReply::ok();
  }
  return std::nullopt;
}

// Returns false and changes nothing if the interface or setting does not exist. Choosing the
// setting that is already active still rebuilds the interface's endpoints and so flushes them.
bool UsbBus::selectAlternateSetting(PhysicalDevice& device, uint8_t interfaceNumber, uint8_t alternateSetting) {
  if (!device.configuration)
    return false;
  for (const ParsedInterface& interface : device.configuration->interfaces) {
    if (interface.altSettings.front().number() != interfaceNumber)
      continue;
    for (const ParsedAltSetting& alt : interface.altSettings) {
      if (alt.alternateSetting() != alternateSetting)
        continue;
      // Stored first, because rebuildEndpoints reads the choice from here. The behaviours are told
      // after the rebuild, so they can send on the new endpoints straight away.
      device.altSettings[interfaceNumber] = alternateSetting;
      rebuildEndpoints(device, interfaceNumber);
      ContextImpl context(*this, device);
      for (auto& behaviour : device.behaviours)
        behaviour->alternateSettingSelected(context, interfaceNumber, alternateSetting);
      return true;
    }
  }
  return false;
}

// Runs a control request for a caller that needs the result now. The transfer is a local object,
// so it must have left the pending set before this returns.
Status UsbBus::standardRequest(PhysicalDevice& device, const Setup& setup) {
  HostTransfer transfer;
  transfer.device = device.id;
  transfer.generation = device.generation;
  transfer.kind = TransferKind::control;
  transfer.setup = setup;
  // Answered at once: a slow reply is waited for, one the device never
  // gives counts as a time-out, as the kernel's own wait for it would end.
  submit(transfer);
  if (transfer.pending && transfer.completeAt)
    complete(device, transfer, Status::completed);  // the kernel waits out a slow answer
  if (transfer.pending) {
    // drop writes neither status nor transcript, so both are filled in by hand here.
    drop(transfer);
    transfer.status = Status::timedOut;
    TranscriptEntry entry;
    entry.submitted = entry.completed = Clock::now();
    entry.setup = setup;
    entry.status = Status::timedOut;
    device.transcript.push_back(std::move(entry));
  }
  return transfer.status;
}

bool UsbBus::hasAlternateSetting(const PhysicalDevice& device, uint8_t interfaceNumber, uint8_t alternateSetting) const {
  if (device.configuration)
    for (const ParsedInterface& interface : device.configuration->interfaces)
      for (const ParsedAltSetting& alt : interface.altSettings)
        if (alt.number() == interfaceNumber && alt.alternateSetting() == alternateSetting)
          return true;
  return false;
}

// Claiming again with the same handle succeeds; a different handle gets busy until the holder
// releases the interface.
int UsbBus::claim(PhysicalDevice& device, const void* handle, uint8_t interfaceNumber) {
  bool exists = false;
  if (device.configuration)
    for (const ParsedInterface& interface : device.configuration->interfaces)
      exists = exists || interface.altSettings.front().number() == interfaceNumber;
  if (!exists)
    return LibusbError::notFound;
  auto found = device.claims.find(interfaceNumber);
  if (found != device.claims.end() && found->second != handle)
    return LibusbError::busy;
  device.claims[interfaceNumber] = handle;
  return 0;
}

// An interface held by another handle gives the same result as one that is not claimed at all, and
// the other claim stays in place.
int UsbBus::release(PhysicalDevice& device, const void* handle, uint8_t interfaceNumber) {
  auto found = device.claims.find(interfaceNumber);
  if (found == device.claims.end() || found->second != handle)
    return LibusbError::notFound;
  device.claims.erase(found);
  return 0;
}

void UsbBus::releaseAll(PhysicalDevice& device, const void* handle) {
  std::erase_if(device.claims, [&](const auto& claim) { return claim.second == handle; });
}

// The generation does not change, so transfers for this attachment can still be submitted after
// the reset.
int UsbBus::resetDevice(PhysicalDevice& device) {
  ++device.resets;
  TranscriptEntry entry;
  entry.submitted = entry.completed = Clock::now();
  entry.kind = TransferKind::reset;
  device.transcript.push_back(std::move(entry));
  // A bus reset ends whatever was in flight and brings every interface back
  // to its first setting; claims survive (libusb claims them again).
  const std::vector<HostTransfer*> pending(device.pending.begin(), device.pending.end());
  for (HostTransfer* transfer : pending)
    complete(device, *transfer, Status::error);
  device.altSettings.clear();
  // Emptied before the rebuild, which would otherwise carry halts, queued packets and
  // half-assembled messages over into the fresh endpoints.
  device.endpoints.clear();
  rebuildEndpoints(device);
  // If a behaviour answers the reset by scheduling a re-enumeration, the list grows, for example
  // from 0 to 1, and the result is notFound: as with libusb, the caller has to find the device
  // again.
  const size_t scheduled = reenumerations_.size();
  ContextImpl context(*this, device);
  for (auto& behaviour : device.behaviours)
    behaviour->busReset(context);
  wakeAll();
  return reenumerations_.size() > scheduled ? LibusbError::notFound : 0;
}

// Queues a message as packets that all fall due together, then serves any transfer already
// waiting. With 64-byte packets, 128 bytes make two full ones, and a host reading into a larger
// buffer keeps waiting for more unless zeroLengthPacket adds the empty packet that ends the
// message.
void UsbBus::send(PhysicalDevice& device, uint8_t endpoint, const Bytes& message, int delayMs, bool zeroLengthPacket) {
  auto found = device.endpoints.find(endpoint);
  if (found == device.endpoints.end() || !(endpoint & 0x80))
    return;  // not an IN endpoint of the current settings: nothing goes out
  EndpointState& state = found->second;
  const Clock::time_point due = Clock::now() + std::chrono::milliseconds(std::max(delayMs, 0));
  const size_t packetSize = state.maxPacketSize;
  for (size_t at = 0; at < message.size(); at += packetSize)
    state.packets.push_back(EndpointState::Packet{
        Bytes(message.begin() + static_cast<long>(at),
              message.begin() + static_cast<long>(std::min(at + packetSize, message.size()))),
        due});
  if (message.empty() || (zeroLengthPacket && message.size() % packetSize == 0))
    state.packets.push_back(EndpointState::Packet{{}, due});
  deliverIn(device, state, Clock::now());
  wakeAll();
}

void UsbBus::halt(PhysicalDevice& device, uint8_t endpoint) {
  auto found = device.endpoints.find(endpoint);
  if (found == device.endpoints.end())
    return;
  // Set before the waiting transfers complete, so one that is submitted again from its callback
  // stalls at once instead of joining the queue.
  found->second.halted = true;
  // Each transfer the host has queued meets the stall in turn.
  for (HostTransfer* transfer : std::deque<HostTransfer*>(found->second.waiting))
    complete(device, *transfer, Status::stall);
  wakeAll();
}

void UsbBus::scheduleReenumeration(Reenumeration reenumeration) {
  // Checked here, where the behaviour asks for it, because by the time advance applies the spec
  // the old attachment is already gone.
  if (reenumeration.spec.deviceDescriptor.size() != 18 || reenumeration.spec.configurations.empty())
    throw std::invalid_argument("simbus: a device comes back with an 18-byte device descriptor and a configuration");
  reenumerations_.push_back(std::move(reenumeration));
  wakeAll();
}

// Does everything that is due and returns when to call again: now if a device has just
// re-enumerated, or the largest time point if nothing is scheduled.
Clock::time_point UsbBus::advance() {
  const Clock::time_point now = Clock::now();
  Clock::time_point next = Clock::time_point::max();
  // Re-enumerations first collected, then run after the transfers they
  // follow have completed.
  for (auto& [id, device] : devices) {
    if (!device->attached)
      continue;
    const std::vector<HostTransfer*> pending(device->pending.begin(), device->pending.end());
    for (HostTransfer* transfer : pending) {
      // A finished answer takes precedence when its time and the deadline have both passed.
      // Deadlines in turn come before the packet delivery below, so an overdue IN transfer times
      // out even if a packet is ready for it.
      if (transfer->completeAt && *transfer->completeAt <= now)
        complete(*device, *transfer, Status::completed);
      else if (transfer->deadline && *transfer->deadline <= now)
        complete(*device, *transfer, Status::timedOut);
    }
    for (auto& [address, endpoint] : device->endpoints)
      deliverIn(*device, endpoint, now);
    for (HostTransfer* transfer : device->pending) {
      if (transfer->completeAt)
        next = std::min(next, *transfer->completeAt);
      if (transfer->deadline)
        next = std::min(next, *transfer->deadline);
      // A time already past is left out, here and for the packets below, because it would make the
      // result lie in the past and the caller would be told to return at once without anything to
      // do.
      if (transfer->notBefore && *transfer->notBefore > now)
        next = std::min(next, *transfer->notBefore);
    }
    for (auto& [address, endpoint] : device->endpoints)
      if (!endpoint.waiting.empty() && !endpoint.packets.empty() && endpoint.packets.front().due > now)
        next = std::min(next, endpoint.packets.front().due);
  }
  std::vector<Reenumeration> due;
  for (auto it = reenumerations_.begin(); it != reenumerations_.end();) {
    if (it->due <= now) {
      // Moved out of the shared list before any of it runs, because detach erases from that list
      // and behaviours may add to it during attach.
      due.push_back(std::move(*it));
      it = reenumerations_.erase(it);
    } else {
      next = std::min(next, it->due);
      ++it;
    }
  }
  for (Reenumeration& reenumeration : due) {
    // If two returns for one attachment are due together, the first raises the generation and the
    // second finds no device, so it is skipped.
    PhysicalDevice* device = attachedAs(reenumeration.device, reenumeration.generation);
    if (!device)
      continue;
    detach(*device);
    // The device comes back at the port it left, whatever the new spec says, though attach gives
    // it a new address.
    reenumeration.spec.busNumber = device->spec.busNumber;
    reenumeration.spec.portPath = device->spec.portPath;
    device->spec = std::move(reenumeration.spec);
    attach(*device);
  }
  if (!due.empty())
    return now;  // the new attachment may have work of its own
  return next;
}

// Called after changes that may have completed a transfer or brought forward the time advance last
// returned.
void UsbBus::wakeAll() {
  for (BusListener* listener : listeners)
    listener->wake();
}

}  // namespace SimBus::Usb
