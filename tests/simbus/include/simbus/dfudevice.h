// A firmware-upgradable USB device on the simulated bus, as USB DFU 1.1
// describes one, with the maker's vendor requests on its DFU interface.
//
// The device has two modes, each its own enumeration: the application
// (a DFU run-time interface, protocol 1, beside the USB Audio Class 2.0
// function of an audio interface unless told otherwise) and the bootloader
// in DFU mode (protocol 2, one alternate setting per target). It moves between them by
// re-enumerating at the same bus place, as the real one reboots.
//
// Time: the device never enforces the bwPollTimeout it asks for unless told
// (enforcePollTimeout), so hosts that wait on a virtual clock run at full
// speed; the transcript keeps real timestamps for tests that check waits.
//
// Where the standard leaves the device a choice, this one:
// - answers DFU_GETSTATUS and DFU_GETSTATE in the application;
// - on a bus reset goes into DFU mode from appDETACH while its detach timer
//   runs, into the application from dfuMANIFEST or dfuMANIFEST-WAIT-RESET,
//   and back to dfuIDLE from any other DFU-mode state;
// - writes a block when the status request after it reports dfuDNLOAD-IDLE,
//   erasing the target with the first block of a download;
// - keeps the flash across restarts and forgets everything else (the stored
//   metadata header, unlocks, the last challenge);
// - leaves the DFU state alone on the maker's requests; the bootloader's
//   (0xD1 to 0xD5) stall in the application, and so does one with another
//   data length than its table's or a target beyond the last.
#pragma once

#include <climits>
#include <mutex>
#include <random>
#include <set>
#include <string>

#include "simbus/audiofunction.h"
#include "simbus/usb.h"
#include "simbus/usbdescriptors.h"

namespace SimBus::Usb {

enum class DfuState : uint8_t {
  appIdle = 0,
  appDetach = 1,
  dfuIdle = 2,
  dnloadSync = 3,
  dnBusy = 4,
  dnloadIdle = 5,
  manifestSync = 6,
  manifest = 7,
  manifestWaitReset = 8,
  uploadIdle = 9,
  error = 10,
};

enum class DfuStatus : uint8_t {
  ok = 0,
  errTarget = 1,
  errFile = 2,
  errWrite = 3,
  errErase = 4,
  errCheckErased = 5,
  errProg = 6,
  errVerify = 7,
  errAddress = 8,
  errNotDone = 9,
  errFirmware = 10,
  errVendor = 11,
  errUsbr = 12,
  errPor = 13,
  errUnknown = 14,
  errStalledPkt = 15,
};

// The requests on the DFU interface (bRequest).
namespace DfuRequest {
constexpr uint8_t detach = 0x00;
constexpr uint8_t dnload = 0x01;
constexpr uint8_t upload = 0x02;
constexpr uint8_t getStatus = 0x03;
constexpr uint8_t clrStatus = 0x04;
constexpr uint8_t getState = 0x05;
constexpr uint8_t abort = 0x06;
constexpr uint8_t rebootIntoBootloader = 0xF2;  // class request, no data
constexpr uint8_t rebootIntoApplication = 0xF3;  // class request, no data
constexpr uint8_t selectImage = 0xF4;            // class request, wValue the target
constexpr uint8_t storeMetadataHeader = 0xD1;    // vendor OUT, 60 bytes
constexpr uint8_t checkCompatibility = 0xD2;     // vendor IN, wValue the target, 4 bytes
constexpr uint8_t getUnlockToken = 0xD3;         // vendor IN, wValue the target, 80 bytes
constexpr uint8_t unlockTarget = 0xD4;           // vendor OUT, 32 bytes
constexpr uint8_t setTargetRegion = 0xD5;        // vendor OUT, wValue the target, 16 bytes
}  // namespace DfuRequest

// DFU functional descriptor bmAttributes bits.
namespace DfuAttribute {
constexpr uint8_t canDnload = 0x01;
constexpr uint8_t canUpload = 0x02;
constexpr uint8_t manifestationTolerant = 0x04;
constexpr uint8_t willDetach = 0x08;
}  // namespace DfuAttribute

// A DFU functional descriptor (DFU 1.1, table 4.2) with these fields: the
// simulated device's, and one a test plugs on a device of its own making.
Bytes dfuFunctionalDescriptor(uint8_t attributes, uint16_t detachTimeOutMs, uint16_t transferSize, uint16_t bcdDfu);
// The alternate settings of a DFU interface (application-specific class, DFU
// subclass) with this protocol: 1 run-time, 2 DFU mode.
std::vector<InterfaceFields> dfuInterfaceSettings(uint8_t number, uint8_t settings, uint8_t protocol);

class DfuDevice : public DeviceBehaviour {
 public:
  // The longest bwPollTimeout its three bytes carry (about 4.66 hours), and
  // a number of busy polls no host outlasts.
  static constexpr uint32_t kLongestPollTimeoutMs = 0xFFFFFF;
  static constexpr int kBusyForever = INT_MAX;

  enum class Mode { application, dfu };
  // Where the functional descriptor sits: after the DFU interface descriptor
  // (as it must), nowhere, or after the next interface's descriptor.
  enum class FunctionalPlacement { insideInterface, missing, afterNextInterface };

  struct Options {
    uint16_t vendorId = 0x1ED8;
    uint16_t applicationProductId = 0x0049;
    uint16_t dfuProductId = 0x004A;
    uint16_t applicationBcdDevice = 0x0104;
    uint16_t dfuBcdDevice = 0x0100;
    // What the application reports once a manifestation has completed (a
    // new firmware); nullopt keeps applicationBcdDevice.
    std::optional<uint16_t> upgradedBcdDevice{};
    Mode mode = Mode::application;  // the mode it is plugged in

    uint8_t busNumber = 1;
    std::vector<uint8_t> portPath{4};
    std::u16string manufacturer = u"Maker";
    std::u16string applicationProduct = u"Pellor I/O";
    std::u16string dfuProduct = u"Pellor I/O DFU";
    std::u16string serialNumber = u"PIO0001";  // empty: no serial-number string

    // The DFU interface's number; interfaces 0 to n-1 before it are plain
    // vendor interfaces, as in a composite device.
    uint8_t interfaceNumber = 0;
    // The application's audio function (nullopt: none). It takes the first
    // interface numbers when the DFU interface leaves room for all of them
    // before it, else those after the DFU interface (and after the interface
    // carrying a misplaced functional descriptor); its firstInterface is
    // set so.
    std::optional<AudioFunctionOptions> audio{};
    uint8_t targets = 3;  // DFU mode: alternate settings 0 .. targets-1

    // The functional descriptor, in both modes.
    uint8_t attributes = DfuAttribute::canDnload | DfuAttribute::canUpload | DfuAttribute::manifestationTolerant |
                         DfuAttribute::willDetach;
    uint16_t detachTimeOutMs = 1000;
    uint16_t transferSize = 4096;
    uint16_t bcdDfu = 0x0110;
    FunctionalPlacement functionalPlacement = FunctionalPlacement::insideInterface;

    // Download timing: the bwPollTimeout of each status reply that names
    // dfuDNBUSY, and how many status requests answer dfuDNBUSY per block
    // before dfuDNLOAD-IDLE; syncAnswers status replies before those name
    // dfuDNLOAD-SYNC itself (a device that is slow to take the block).
    uint32_t busyPollTimeoutMs = 0;
    int busyPolls = 0;
    int syncAnswers = 0;
    // Manifestation: status requests answering dfuMANIFEST before it is
    // complete (a device that is not manifestation tolerant always answers
    // it once and then waits for a reset), their bwPollTimeout, and replies
    // naming dfuMANIFEST-SYNC itself before those.
    uint32_t manifestPollTimeoutMs = 0;
    int manifestPolls = 1;
    int manifestSyncAnswers = 0;
    // A request that comes before the bwPollTimeout of dfuDNBUSY or
    // dfuMANIFEST has passed finds the device busy: a stall and dfuERROR.
    // The time-out runs from the moment the device sent its status reply,
    // on the steady clock, so a host that waits less than asked, even by a
    // microsecond, is caught.
    bool enforcePollTimeout = false;
    // The application's reboot requests (DFU_DETACH with bitWillDetach, and
    // the maker's reboot into the bootloader) take the device off the bus
    // before it acknowledges them: the host's transfer ends with no device
    // while the bootloader comes up as usual.
    bool resetBeforeRebootAck = false;

    // In DFU mode the maker's bootloader takes DFU_DETACH as the way back to
    // the application; false keeps the standard's answer (a stall, dfuERROR).
    bool detachLeavesDfuMode = true;
    // DFU_ABORT in dfuDNLOAD-SYNC and dfuMANIFEST-SYNC, where the standard's
    // table stalls it (dfuERROR), returns to dfuIDLE as some bootloaders do.
    bool abortInSyncStates = false;
    int rebootDelayMs = 0;  // from the request to the device's return

    // Blocks must carry consecutive numbers from 0 (wrapping at 65536),
    // the closing zero-length one included; another number stalls.
    bool checkBlockNumbers = true;

    // The unlock: targets that refuse downloads until unlocked, and the
    // 64-byte key whose HMAC-SHA256 of the challenge unlocks them.
    std::set<uint8_t> lockedTargets{};
    Bytes unlockKey{};
    uint32_t challengeSeed = 1;
    // A download to a locked target ends in dfuERROR with this status.
    DfuStatus lockedStatus = DfuStatus::errWrite;
    // Compatibility answer for a header that does not fit the target.
    uint32_t incompatibleAnswer = 1;
  };

  // One request the device answered, with its state before and after.
  struct Exchange {
    Clock::time_point at;
    Setup setup;
    Bytes dataOut;
    Bytes reply;     // IN requests: what the device answered (before any cut to wLength)
    bool stalled = false;
    DfuState before = DfuState::appIdle;
    DfuState after = DfuState::appIdle;
    DfuStatus status = DfuStatus::ok;  // bStatus after the request
    // The fault or test behaviour that shaped the answer, empty for none:
    // "block status <bStatus>", "early status request", "reset before
    // acknowledging", "busy".
    std::string injected;
  };

  explicit DfuDevice(Options options);
  DfuDevice() : DfuDevice(Options{}) {}

  // The device's description in a mode (descriptors, strings, place on the bus).
  UsbDeviceSpec spec(Mode mode) const;
  // Plugs the device in its options' mode; the bus keeps it until reset.
  static std::pair<UsbDevice, std::shared_ptr<DfuDevice>> plugNew(Options options);
  // The application's audio function (null without one): its state, faults
  // and record of class requests. Each return to the application restarts it.
  const std::shared_ptr<AudioFunction>& audio() const { return audio_; }

  // State, programmable at any time.
  DfuState state() const;
  DfuStatus status() const;
  Mode mode() const;
  void force(DfuState state, DfuStatus status = DfuStatus::ok);
  // The status request after the next block (counting from 0 within the
  // download; nullopt: the next one) answers dfuERROR with this status.
  void failBlock(DfuStatus status, std::optional<uint32_t> blockIndex = std::nullopt);
  // The status request after the block answers this bStatus with bState
  // dfuDNLOAD-IDLE, as a device does that reports a failed write and waits
  // for the host to stop: the block is not written, and neither is any
  // later one of the download (the status stays until DFU_ABORT).
  void failBlockInIdle(DfuStatus status, std::optional<uint32_t> blockIndex = std::nullopt);
  // The manifestation's last status request answers dfuERROR with it.
  void failManifestation(DfuStatus status);
  // Polls per block answering dfuDNBUSY (kBusyForever: the device never
  // leaves it) and their bwPollTimeout (up to kLongestPollTimeoutMs).
  void setBusyPolls(int polls, uint32_t pollTimeoutMs);
  void setManifestPolls(int polls, uint32_t pollTimeoutMs);
  void setCompatibilityAnswer(uint8_t target, std::optional<uint32_t> answer);  // nullopt: checks the header
  // Token bytes 0 and 1 (size and key generation) as the device sends them.
  void setTokenHeader(uint8_t size, uint8_t keyGeneration);
  void setFlash(uint8_t target, Bytes bytes);

  // Observations.
  Bytes flash(uint8_t target) const;
  uint8_t currentTarget() const;
  int manifestations() const;
  int reboots() const;
  bool unlocked(uint8_t target) const;
  std::optional<Bytes> storedMetadataHeader() const;
  std::map<uint8_t, Bytes> targetRegions() const;
  std::vector<Exchange> exchanges() const;
  void clearExchanges();
  // Block numbers of the downloads, in order (a zero-length block included).
  std::vector<uint16_t> blockNumbers() const;

  std::optional<ControlReply> control(DeviceContext& device, const Setup& setup, const Bytes& dataOut) override;
  void attached(DeviceContext& device) override;
  void busReset(DeviceContext& device) override;
  void alternateSettingSelected(DeviceContext& device, uint8_t interfaceNumber, uint8_t alternateSetting) override;

 private:
  struct Reply {
    bool stall = false;
    Bytes data;
    bool unanswered = false;  // the device never completes the transfer
  };
  UsbDeviceSpec buildSpec(Mode mode, bool upgraded) const;
  Reply dfuRequest(DeviceContext& device, const Setup& setup, const Bytes& dataOut);
  Reply applicationRequest(DeviceContext& device, const Setup& setup);
  Reply dfuModeRequest(DeviceContext& device, const Setup& setup, const Bytes& dataOut);
  Reply vendorRequest(DeviceContext& device, const Setup& setup, const Bytes& dataOut);
  Reply download(const Setup& setup, const Bytes& dataOut);
  Reply upload(const Setup& setup);
  Reply statusReply(DeviceContext& device);
  Reply protocolError();
  Reply rebootBeforeAck(DeviceContext& device);
  Bytes statusBytes(uint32_t pollTimeoutMs) const;
  void passPollTimeout(Clock::time_point now);
  void reboot(DeviceContext& device, Mode into, int delayMs);
  void startManifestation();
  uint32_t compatibility(uint8_t target) const;
  Bytes unlockToken(uint8_t target);

  const Options options_;
  const std::shared_ptr<AudioFunction> audio_;
  mutable std::mutex mutex_;
  Mode mode_;
  DfuState state_;
  DfuStatus status_ = DfuStatus::ok;
  std::optional<Clock::time_point> detachDeadline_;
  std::optional<Clock::time_point> busyUntil_;
  uint8_t target_ = 0;

  // The download under way.
  Bytes pendingBlock_;
  uint32_t blockIndex_ = 0;
  uint16_t expectedBlock_ = 0;
  int busyLeft_ = 0;
  int syncLeft_ = 0;
  int manifestLeft_ = 0;
  int manifestSyncLeft_ = 0;
  int busyPolls_;
  uint32_t busyPollTimeoutMs_;
  int manifestPolls_;
  uint32_t manifestPollTimeoutMs_;
  std::optional<std::pair<DfuStatus, std::optional<uint32_t>>> blockFailure_;
  std::optional<std::pair<DfuStatus, std::optional<uint32_t>>> blockStatusInIdle_;
  std::optional<DfuStatus> manifestFailure_;
  std::string injected_;  // for the exchange being answered
  size_t uploadPosition_ = 0;

  std::map<uint8_t, Bytes> flash_;
  int manifestations_ = 0;
  int reboots_ = 0;
  bool upgraded_ = false;

  std::optional<Bytes> metadataHeader_;
  std::map<uint8_t, std::optional<uint32_t>> compatibilityAnswers_;
  std::map<uint8_t, Bytes> regions_;
  std::set<uint8_t> unlocked_;
  std::optional<std::pair<uint8_t, Bytes>> challenge_;  // target and challenge of the last token
  uint8_t tokenSize_ = 80;
  uint8_t keyGeneration_ = 0;
  std::mt19937 random_;

  std::vector<Exchange> exchanges_;
  std::vector<uint16_t> blockNumbers_;
};

// The HMAC-SHA256 of a message under a key (what the unlock answers).
Bytes hmacSha256(const Bytes& key, const Bytes& message);

}  // namespace SimBus::Usb
