// A simulated amplifier in its bootloader, plugged on the simulated HID bus:
// it answers the bootloader frames that reach it through hid_write with
// input reports, keeps what an update writes per slot and checks the image
// CRC the way its model does. Faults are armed on demand, and every frame in
// either direction goes into a transcript stamped with the bus clock.
//
// The amplifier lives on the bus's responder, which runs on the thread of the
// writer; every call here is thread-safe.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "simbus/simbus.h"

namespace SimAmp {

constexpr uint16_t kVendorId = 0x1ED8;

enum class Model { halbrinLtx, halbrinMicroPlus, brisavelII };  // 1ED8:0048, 1ED8:004C, 1ED8:004D
uint16_t productId(Model model);

// UpdateStatus.Status.
enum class Status {
  dummy = 0,
  success = 1,
  genericError = 2,
  invalidCrc = 3,
  invalidPacketSequence = 4,
  invalidPacketSize = 5,
  flashSectorEraseFailed = 6,
  writeFlashWordFailed = 7,
  qspiEraseSlotFailed = 8,
  qspiWriteSlotFailed = 9,
  timeout = 10,
  slotOutOfBounds = 11,
};

struct Version {
  uint32_t major = 0;
  uint32_t minor = 0;
  uint32_t patch = 0;
  bool operator==(const Version&) const = default;
};

// The requests a fault can be armed on.
enum class Request { deviceDetect, updateStart, updateData, updateEnd };

struct Fault {
  enum class Kind {
    silence,         // the request is lost: not acted on, not answered
    status,          // the request is refused with `status` (any value, DUMMY included)
    late,            // acted on; the answer arrives delayMs later
    stale,           // acted on; the previous answer arrives once more before this one
    damagedLength,   // acted on; the answer's length field runs past its report
    damagedMessage,  // acted on; the answer is framed well but does not parse
    unplug,          // the amplifier is pulled out as the request arrives
    fallsSilent,     // acted on and answered; every later request goes unanswered until setSilent(false)
  };
  Kind kind = Kind::silence;
  Status status = Status::genericError;
  // How much later than the reply latency the answer arrives, for every kind
  // that answers: a refusal or a damaged answer can be late too.
  int64_t delayMs = 0;
};

struct TranscriptEntry {
  enum class Direction { toAmplifier, fromAmplifier, event };
  int64_t atMs = 0;  // bus clock; for an answer, when it reaches the host
  Direction direction = Direction::event;
  SimBus::Report bytes;  // the report as written or as read; empty for events
  std::string text;      // what it carried, e.g. "updateStatus Success"
};

class Amplifier {
 public:
  Amplifier(Model model, std::wstring serialNumber, std::string path, Version installed = {1, 0, 0});
  ~Amplifier();  // leaves the bus (unplugged) and stops answering
  Amplifier(const Amplifier&) = delete;
  Amplifier& operator=(const Amplifier&) = delete;

  void plug();
  void unplug();
  // Off the bus and back, running the application an update left behind.
  void reboot();
  bool plugged() const;
  SimBus::DeviceHandle handle() const;  // 0 before the first plug
  Model model() const;

  // The fault for the nth request of that kind from now (1: the next one).
  void arm(Request request, int nth, Fault fault);
  // Every request goes unanswered until cleared.
  void setSilent(bool silent);
  // Every answer reaches the host this long after the request.
  void setReplyLatency(int64_t milliseconds);
  // A fixed 64-byte output report (65 with the report id byte): a shorter
  // write fails and never reaches the amplifier. Kept across replugs.
  void requireFullOutputReports(bool required);

  // What the slot holds after a completed, checked update; nullopt: never written.
  std::optional<std::vector<uint8_t>> slot(uint32_t number) const;
  // The application version that runs: the one an update left behind, after
  // a reboot. The device's USB release number is major << 8 | minor.
  Version installedVersion() const;
  std::vector<TranscriptEntry> transcript() const;

 private:
  class State;
  std::shared_ptr<State> state_;  // shared with the bus's responder while it runs
};

// CRC-32/MPEG-2 (polynomial 0x04C11DB7, MSB first, initial 0xFFFFFFFF, no
// final XOR) over bytes, continuing from crc.
uint32_t crc32Mpeg2(const uint8_t* data, size_t size, uint32_t crc = 0xFFFFFFFF);
// The same CRC over the data taken as little-endian 32-bit words: bytes 3, 2,
// 1, 0 of every group of four. A last group of fewer bytes goes last byte first.
uint32_t imageCrc(const uint8_t* data, size_t size, uint32_t crc = 0xFFFFFFFF);

}  // namespace SimAmp
