// The behaviours of the maker's USB devices on the simulated bus: the bulk
// command channel of the audio interfaces and the audio device's own vendor
// requests. Each is programmed by the test and may be shared by several
// devices' behaviour lists; every member is thread-safe.
#pragma once

#include <functional>
#include <mutex>

#include "simbus/audiofunction.h"
#include "simbus/usb.h"

namespace SimBus::Usb {

// The vendor interface (class FF, subclass 00, protocol 00) of the command
// channel: a protocol version and two maximum lengths read by vendor
// requests (bmRequestType C1, bRequest 0 and 1, wIndex the interface), and
// command frames on the bulk OUT endpoint answered with response frames on
// the bulk IN endpoint. Frames have an 8-byte little-endian header:
// totalLength (2), protocolId (1), messageCode (1), uniqueId (1),
// messageStatus (1), reserved (2).
class BulkCommandDevice : public DeviceBehaviour {
 public:
  struct Options {
    uint8_t interfaceNumber = 0;
    uint8_t outEndpoint = 0x01;
    uint8_t inEndpoint = 0x81;
    uint8_t versionMajor = 1;
    uint8_t versionMinor = 0;
    uint32_t maxCommandLength = 512;   // header included; also the device's receive buffer
    uint32_t maxResponseLength = 512;  // header included
  };

  // One response frame, made from the command it answers.
  struct ReplyFrame {
    std::optional<Bytes> payload;          // nullopt: the command's payload (an echo)
    uint8_t protocolId = 1;
    uint8_t messageCode = 0x81;
    int idOffset = 0;                      // added to the command's id (kept in 1..255): -1 is a stale reply
    uint8_t status = 0;                    // messageStatus
    std::optional<uint16_t> totalLength;   // nullopt: the frame's true length
    std::optional<size_t> cutTo;           // only the first n bytes go out (a 7-byte reply)
    std::optional<Bytes> raw;              // these bytes instead of a frame
    int delayMs = 0;                       // after the command arrived
  };
  // The frames sent for one command, in order; empty: no reply at all.
  using Answer = std::vector<ReplyFrame>;

  explicit BulkCommandDevice(Options options);
  BulkCommandDevice() : BulkCommandDevice(Options{}) {}

  // Each command takes the oldest queued answer; with none queued the
  // default answers (an echo until set).
  void answerNext(Answer answer);
  void setDefaultAnswer(Answer answer);
  // The control replies, any length; nullopt restores the device's own.
  void setVersionReply(std::optional<Bytes> reply);
  void setMaxLengthReply(uint16_t direction, std::optional<Bytes> reply);  // wValue 0 command, 1 response

  // Every message received on the OUT endpoint, whole frames or not.
  std::vector<Bytes> commands() const;
  const Options& options() const { return options_; }

  std::optional<ControlReply> control(DeviceContext& device, const Setup& setup, const Bytes& dataOut) override;
  void received(DeviceContext& device, uint8_t endpoint, const Bytes& message) override;
  size_t receiveLimit(uint8_t endpoint) const override;

 private:
  const Options options_;
  mutable std::mutex mutex_;
  std::vector<Answer> queued_;
  Answer default_;
  std::optional<Bytes> versionReply_;
  std::optional<Bytes> maxLengthReplies_[2];
  std::vector<Bytes> commands_;
};

// The maker's audio interface in its application (1ED8:0049): the USB
// Audio Class 2.0 function of audiofunction.h, then the DFU run-time
// interface (class FE, subclass 01, protocol 01) the device updates through;
// this behaviour answers the function's class requests, not the DFU ones.
//
// Its vendor requests: a mode switch (bRequest 0x42, no data, wIndex the
// mode's request index) after which the device comes back with the product
// id of that mode, and the clock-source status (bRequest 0x43 IN, wValue
// naming the clock source) answered from a table. Every class or vendor
// request the device gets is recorded; those it does not know pass on to the
// device's next behaviour.
class AudioDevice : public DeviceBehaviour {
 public:
  struct Options {
    std::map<uint16_t, uint16_t> modeProductIds{};  // request index -> product id after the switch
    int reenumerateDelayMs = 0;
    AudioFunctionOptions audio{};
    // The description spec() gives.
    uint16_t vendorId = 0x1ED8;
    uint16_t productId = 0x0049;
    uint16_t bcdDevice = 0x0104;
    uint8_t busNumber = 1;
    std::vector<uint8_t> portPath{5};
    std::u16string manufacturer = u"Maker";
    std::u16string product = u"Pellor I/O";
    std::u16string serialNumber = u"PIO0001";  // empty: no serial-number string
    bool dfuRunTimeInterface = true;
  };
  struct Request {
    Setup setup;
    Bytes data;
    Clock::time_point at;
  };

  explicit AudioDevice(Options options);
  AudioDevice() : AudioDevice(Options{}) {}

  // The device's description: descriptors and strings at its bus place.
  UsbDeviceSpec spec() const;
  static std::pair<UsbDevice, std::shared_ptr<AudioDevice>> plugNew(Options options);
  // The audio function: its state, faults and record of class requests.
  const std::shared_ptr<AudioFunction>& audio() const { return audio_; }

  // The reply to request 0x43 with this wValue; without one it stalls.
  void setClockReply(uint16_t value, Bytes reply);
  std::vector<Request> requests() const;

  std::optional<ControlReply> control(DeviceContext& device, const Setup& setup, const Bytes& dataOut) override;
  void attached(DeviceContext& device) override;
  void alternateSettingSelected(DeviceContext& device, uint8_t interfaceNumber, uint8_t alternateSetting) override;

 private:
  const Options options_;
  const std::shared_ptr<AudioFunction> audio_;
  mutable std::mutex mutex_;
  std::map<uint16_t, Bytes> clockReplies_;
  std::vector<Request> requests_;
};

}  // namespace SimBus::Usb
