/*
 * Simulates two USB devices for tests. One takes command frames on a bulk OUT endpoint and answers
 * each with scripted or default frames on its IN endpoint. The other is a composite audio device
 * that builds its descriptors from an audio function, handles two requests of its own and passes
 * the remaining non-standard ones to that function. In both, a mutex guards the scripted replies
 * and the recorded traffic, so a test can change or read them while transfers run.
 */
#include "simbus/usbdevices.h"

#include <algorithm>

#include "simbus/usbdescriptors.h"

namespace SimBus::Usb {

namespace {

Bytes le32(uint32_t value) {
  return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
          static_cast<uint8_t>(value >> 24)};
}

// Ids run 1..255; 0 is never used.
uint8_t shiftedId(uint8_t id, int offset) {
  // Works on 0..254 and adds 1 at the end. The second modulo handles C++'s negative remainders: id
  // 1 with offset -1 gives -1, then 254, then 255. Id 255 with offset 1 wraps to 1.
  const int shifted = ((static_cast<int>(id) - 1 + offset) % 255 + 255) % 255 + 1;
  return static_cast<uint8_t>(shifted);
}

}  // namespace

BulkCommandDevice::BulkCommandDevice(Options options) : options_(options), default_{ReplyFrame{}} {}

// An answer serves one command, oldest first, and may hold several frames. An empty answer sends
// nothing, which makes the device stay silent for that command.
void BulkCommandDevice::answerNext(Answer answer) {
  std::lock_guard lock(mutex_);
  queued_.push_back(std::move(answer));
}

void BulkCommandDevice::setDefaultAnswer(Answer answer) {
  std::lock_guard lock(mutex_);
  default_ = std::move(answer);
}

// Without a value, the version request falls back to the two version bytes in the options.
void BulkCommandDevice::setVersionReply(std::optional<Bytes> reply) {
  std::lock_guard lock(mutex_);
  versionReply_ = std::move(reply);
}

void BulkCommandDevice::setMaxLengthReply(uint16_t direction, std::optional<Bytes> reply) {
  std::lock_guard lock(mutex_);
  // Slot 0 is the command length and slot 1 the response length, matching the wValue that
  // control() uses as index.
  maxLengthReplies_[direction ? 1 : 0] = std::move(reply);
}

std::vector<Bytes> BulkCommandDevice::commands() const {
  std::lock_guard lock(mutex_);
  return commands_;
}

std::optional<ControlReply> BulkCommandDevice::control(DeviceContext&, const Setup& setup, const Bytes&) {
  // 0xC1 is a device-to-host vendor request to an interface, so wIndex has to name this one.
  if (setup.requestType != 0xC1 || setup.index != options_.interfaceNumber)
    return std::nullopt;
  std::lock_guard lock(mutex_);
  if (setup.request == 0 && setup.value == 0)
    return ControlReply::ok(versionReply_.value_or(Bytes{options_.versionMajor, options_.versionMinor}));
  if (setup.request == 1 && setup.value <= 1) {
    const uint32_t length = setup.value == 0 ? options_.maxCommandLength : options_.maxResponseLength;
    // A scripted reply goes out as it is, whatever its length. Otherwise the option is sent as
    // four bytes, low first: 4096 becomes 00 10 00 00.
    return ControlReply::ok(maxLengthReplies_[setup.value].value_or(le32(length)));
  }
  return std::nullopt;
}

size_t BulkCommandDevice::receiveLimit(uint8_t endpoint) const {
  // The limit is at least 1 even when the maximum command length is 0. Other endpoints are not
  // limited.
  return endpoint == options_.outEndpoint ? std::max<size_t>(options_.maxCommandLength, 1) : SIZE_MAX;
}

void BulkCommandDevice::received(DeviceContext& device, uint8_t endpoint, const Bytes& message) {
  if (endpoint != options_.outEndpoint)
    return;
  // The answer is copied or moved out under the lock and sent after it is released, so sending
  // does not hold up the methods that script or inspect the device.
  Answer answer;
  {
    std::lock_guard lock(mutex_);
    // Recorded before the length check: a message under 8 bytes shows up in commands() but uses up
    // no queued answer.
    commands_.push_back(message);
    if (message.size() < 8)
      return;  // not a frame: nothing to answer
    if (queued_.empty()) {
      answer = default_;
    } else {
      answer = std::move(queued_.front());
      queued_.erase(queued_.begin());
    }
  }
  // A packet size of 0 rules out the zero-length packet below and keeps the modulo from dividing
  // by zero.
  const uint16_t packetSize = device.maxPacketSize(options_.inEndpoint);
  for (const ReplyFrame& frame : answer) {
    Bytes bytes;
    if (frame.raw) {
      bytes = *frame.raw;
    } else {
      // Without a scripted payload the command's own is echoed. The length check above guarantees
      // the 8 header bytes skipped here.
      const Bytes payload = frame.payload.value_or(Bytes(message.begin() + 8, message.end()));
      // A 4-byte payload declares 12, sent as 0C 00. A scripted totalLength changes just this
      // field, so header and actual size can disagree.
      const auto length = static_cast<uint16_t>(frame.totalLength.value_or(static_cast<uint16_t>(payload.size() + 8)));
      bytes = {static_cast<uint8_t>(length & 0xFF), static_cast<uint8_t>(length >> 8), frame.protocolId,
               frame.messageCode, shiftedId(message[4], frame.idOffset), frame.status, 0, 0};
      bytes.insert(bytes.end(), payload.begin(), payload.end());
    }
    // Cutting comes after the header is built, so a shortened frame still declares its full
    // length. A cutTo beyond the frame's size has no effect.
    if (frame.cutTo && bytes.size() > *frame.cutTo)
      bytes.resize(*frame.cutTo);
    // The host reads into a buffer of the maximum response length, so a
    // frame that fills its last packet and is shorter than that ends with a
    // zero-length packet.
    const bool zeroLengthPacket =
        packetSize > 0 && bytes.size() % packetSize == 0 && bytes.size() < options_.maxResponseLength;
    device.send(options_.inEndpoint, bytes, frame.delayMs, zeroLengthPacket);
  }
}

// The parameter has been moved from by the time audio_ is built, so audio_ reads options_, which
// must stay declared before it.
AudioDevice::AudioDevice(Options options)
    : options_(std::move(options)), audio_(std::make_shared<AudioFunction>(options_.audio)) {}

UsbDeviceSpec AudioDevice::spec() const {
  UsbDeviceSpec spec;
  spec.busNumber = options_.busNumber;
  spec.portPath = options_.portPath;
  spec.deviceDescriptor = deviceDescriptor({.vendorId = options_.vendorId,
                                            .productId = options_.productId,
                                            .bcdDevice = options_.bcdDevice,
                                            .serialNumberIndex = static_cast<uint8_t>(options_.serialNumber.empty() ? 0 : 3),
                                            // an interface association in the configuration
                                            .deviceClass = 0xEF,
                                            .deviceSubClass = 0x02,
                                            .deviceProtocol = 0x01});
  spec.strings = {{1, options_.manufacturer}, {2, options_.product}};
  // String 3 exists exactly when the device descriptor refers to it; index 0 there means no serial
  // number.
  if (!options_.serialNumber.empty())
    spec.strings[3] = options_.serialNumber;
  AudioFunctionDescription audio = audio_->describe();
  spec.strings.insert(audio.strings.begin(), audio.strings.end());
  std::vector<InterfaceFields> interfaces = std::move(audio.interfaces);
  if (options_.dfuRunTimeInterface) {
    // One past the highest number in use: interfaces 0, 1 and 2 put the DFU interface at 3. With
    // no interfaces it is 0.
    uint8_t next = 0;
    for (const InterfaceFields& interface : interfaces)
      next = std::max<uint8_t>(next, static_cast<uint8_t>(interface.number + 1));
    // Will detach, manifestation tolerant, can upload and download; 1 s to
    // detach, 4096-byte blocks, DFU 1.1.
    interfaces.push_back({.number = next,
                          .interfaceClass = 0xFE,
                          .interfaceSubClass = 0x01,
                          .interfaceProtocol = 0x01,
                          .extra = {9, 0x21, 0x0F, 0xE8, 0x03, 0x00, 0x10, 0x10, 0x01}});
  }
  spec.configurations = {configurationDescriptor(interfaces)};
  return spec;
}

// The spec is derived from the finished object, so that is made first. The caller gets the same
// object the bus drives and can script it after plugging.
std::pair<UsbDevice, std::shared_ptr<AudioDevice>> AudioDevice::plugNew(Options options) {
  auto device = std::make_shared<AudioDevice>(std::move(options));
  const UsbDevice id = plug(device->spec(), {device});
  return {id, device};
}

void AudioDevice::attached(DeviceContext&) { audio_->restart(); }

void AudioDevice::alternateSettingSelected(DeviceContext&, uint8_t interfaceNumber, uint8_t alternateSetting) {
  audio_->alternateSettingSelected(interfaceNumber, alternateSetting);
}

void AudioDevice::setClockReply(uint16_t value, Bytes reply) {
  std::lock_guard lock(mutex_);
  clockReplies_[value] = std::move(reply);
}

std::vector<AudioDevice::Request> AudioDevice::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::optional<ControlReply> AudioDevice::control(DeviceContext& device, const Setup& setup, const Bytes& dataOut) {
  // Standard requests are declined before recording, so requests() does not list them.
  if (setup.standard())
    return std::nullopt;
  std::lock_guard lock(mutex_);
  // Recorded before the outcome is known, so stalled requests are listed as well.
  requests_.push_back(Request{setup, dataOut, Clock::now()});
  // wIndex picks the mode whose product ID the device returns with. The current descriptor is
  // patched, which keeps its other fields; an unknown mode stalls and leaves the device as it is.
  if (setup.request == 0x42 && !setup.in()) {
    auto found = options_.modeProductIds.find(setup.index);
    if (found == options_.modeProductIds.end())
      return ControlReply::stall();
    device.reenumerate(withProductId(device.spec().deviceDescriptor, found->second), options_.reenumerateDelayMs);
    return ControlReply::ok();
  }
  if (setup.request == 0x43 && setup.in()) {
    // Replies are looked up by wValue, and a value without a scripted reply stalls.
    auto found = clockReplies_.find(setup.value);
    return found == clockReplies_.end() ? ControlReply::stall() : ControlReply::ok(found->second);
  }
  // mutex_ stays held during this call, so setClockReply() and requests() on other threads wait
  // for it to return.
  return audio_->control(setup, dataOut, &device);
}

}  // namespace SimBus::Usb
