// The DFU device's class requests: the state machine of USB DFU 1.1 in the
// application (appIDLE, appDETACH) and in DFU mode (dfuIDLE to dfuERROR).
#include "simbus/dfudevice.h"

#include <algorithm>
#include <string>

namespace SimBus::Usb {

namespace {

constexpr uint8_t classOut = 0x21;
constexpr uint8_t classIn = 0xA1;
constexpr uint8_t vendorOut = 0x41;
constexpr uint8_t vendorIn = 0xC1;

// Tells which requests carry data to the host. Callers compare the result with the direction in
// the setup packet and treat a mismatch as a request they do not know.
bool isInRequest(uint8_t request) {
  return request == DfuRequest::getStatus || request == DfuRequest::getState || request == DfuRequest::upload;
}

// One control interface, plus one for each direction that has formats: playback alone gives 2,
// playback and capture 3.
uint8_t audioInterfaceCount(const AudioFunctionOptions& audio) {
  return static_cast<uint8_t>(1 + !audio.playbackFormats.empty() + !audio.captureFormats.empty());
}

// Puts the audio function below the DFU interface when it fits there, otherwise behind it. With
// three audio interfaces, DFU on 3 puts audio at 0; DFU on 1 puts it at 2, or at 3 when the
// functional descriptor sits in an interface of its own.
std::shared_ptr<AudioFunction> placedAudioFunction(const DfuDevice::Options& options) {
  if (!options.audio)
    return nullptr;
  AudioFunctionOptions audio = *options.audio;
  if (options.interfaceNumber >= audioInterfaceCount(audio)) {
    audio.firstInterface = 0;
  } else {
    const bool extraInterface = options.functionalPlacement == DfuDevice::FunctionalPlacement::afterNextInterface;
    audio.firstInterface = static_cast<uint8_t>(options.interfaceNumber + (extraInterface ? 2 : 1));
  }
  return std::make_shared<AudioFunction>(std::move(audio));
}

}  // namespace

// The other members read options_, not the moved-from parameter, so options_ has to be initialised
// before them. The poll settings are copied because setBusyPolls() and setManifestPolls() change
// them later.
DfuDevice::DfuDevice(Options options)
    : options_(std::move(options)),
      audio_(placedAudioFunction(options_)),
      mode_(options_.mode),
      state_(options_.mode == Mode::application ? DfuState::appIdle : DfuState::dfuIdle),
      busyPolls_(options_.busyPolls),
      busyPollTimeoutMs_(options_.busyPollTimeoutMs),
      manifestPolls_(options_.manifestPolls),
      manifestPollTimeoutMs_(options_.manifestPollTimeoutMs),
      random_(options_.challengeSeed) {}

// The mode is read before options is moved away. The caller gets the device object as well as its
// id, to script failures and read back what happened.
std::pair<UsbDevice, std::shared_ptr<DfuDevice>> DfuDevice::plugNew(Options options) {
  const Mode mode = options.mode;
  auto device = std::make_shared<DfuDevice>(std::move(options));
  const UsbDevice id = plug(device->spec(mode), {device});
  return {id, device};
}

// Runs each request with the mutex held, so the handlers below must not call the public accessors,
// which lock it again. An empty result means the request was not for this function; a stall is an
// answer.
std::optional<ControlReply> DfuDevice::control(DeviceContext& device, const Setup& setup, const Bytes& dataOut) {
  const uint8_t type = setup.requestType;
  if (type != classOut && type != classIn && type != vendorOut && type != vendorIn)
    return std::nullopt;
  std::lock_guard lock(mutex_);
  // Audio is asked before the interface number is compared, and what it answers is not recorded in
  // exchanges_.
  if (audio_ && mode_ == Mode::application) {
    if (std::optional<ControlReply> reply = audio_->control(setup, dataOut, &device))
      return reply;
  }
  if (setup.index != options_.interfaceNumber)
    return std::nullopt;
  Exchange exchange;
  exchange.at = Clock::now();
  exchange.setup = setup;
  exchange.dataOut = dataOut;
  exchange.before = state_;
  // Handlers leave a note here when they do something scripted; clearing it first keeps an old
  // note out of this exchange.
  injected_.clear();
  const Reply reply = dfuRequest(device, setup, dataOut);
  exchange.reply = reply.data;
  exchange.stalled = reply.stall;
  exchange.after = state_;
  exchange.status = status_;
  exchange.injected = std::move(injected_);
  injected_.clear();
  exchanges_.push_back(std::move(exchange));
  // Decided after the exchange is recorded, so an unanswered request appears in the log too, as
  // not stalled.
  if (reply.unanswered)
    return ControlReply::noAnswer();
  return reply.stall ? ControlReply::stall() : ControlReply::ok(reply.data);
}

// Bits 5 and 6 of the request type tell class (0x20) from vendor (0x40). Vendor requests and the
// three class requests named here skip the state machine, so they are handled even while a block
// is busy and never count as an early poll.
DfuDevice::Reply DfuDevice::dfuRequest(DeviceContext& device, const Setup& setup, const Bytes& dataOut) {
  const bool vendorExtension = (setup.requestType & 0x60) == 0x40 || setup.request == DfuRequest::rebootIntoBootloader ||
                               setup.request == DfuRequest::rebootIntoApplication ||
                               setup.request == DfuRequest::selectImage;
  if (vendorExtension)
    return vendorRequest(device, setup, dataOut);
  return mode_ == Mode::application ? applicationRequest(device, setup) : dfuModeRequest(device, setup, dataOut);
}

// appIDLE and appDETACH: DETACH starts the way into DFU mode, the two
// queries answer, anything else stalls (and ends a detach).
DfuDevice::Reply DfuDevice::applicationRequest(DeviceContext& device, const Setup& setup) {
  const Clock::time_point now = Clock::now();
  // No timer runs: an expired detach is noticed when the next request comes. After a DETACH with
  // value 1000, a GETSTATE 1000 ms later already reads appIdle.
  if (state_ == DfuState::appDetach && detachDeadline_ && now >= *detachDeadline_) {
    state_ = DfuState::appIdle;
    detachDeadline_.reset();
  }
  const bool directionFits = setup.in() == isInRequest(setup.request);
  if (directionFits && setup.request == DfuRequest::getStatus)
    return {false, statusBytes(0)};
  if (directionFits && setup.request == DfuRequest::getState)
    return {false, {static_cast<uint8_t>(state_)}};
  if (directionFits && setup.request == DfuRequest::detach && state_ == DfuState::appIdle) {
    state_ = DfuState::appDetach;
    // A device that detaches by itself reboots right away and sets no deadline. The other kind
    // waits for a bus reset within the time given in the request's value.
    if ((options_.attributes & DfuAttribute::willDetach) && options_.resetBeforeRebootAck)
      return rebootBeforeAck(device);
    if (options_.attributes & DfuAttribute::willDetach)
      reboot(device, Mode::dfu, options_.rebootDelayMs);
    else
      detachDeadline_ = now + std::chrono::milliseconds(setup.value);
    return {};
  }
  // A second DETACH while one is running ends up here as well, and cancels the first.
  state_ = DfuState::appIdle;
  detachDeadline_.reset();
  return {true, {}};
}

DfuDevice::Reply DfuDevice::dfuModeRequest(DeviceContext& device, const Setup& setup, const Bytes& dataOut) {
  const Clock::time_point now = Clock::now();
  // Applies to whatever request arrives, not just GETSTATUS. With a 50 ms time-out enforced, a
  // request after 30 ms is an error; otherwise the wait counts as over and the request is judged
  // in the state that follows.
  if (state_ == DfuState::dnBusy || state_ == DfuState::manifest) {
    if (options_.enforcePollTimeout && busyUntil_ && now < *busyUntil_) {
      const auto early = std::chrono::duration_cast<std::chrono::microseconds>(*busyUntil_ - now).count();
      injected_ = "early status request (" + std::to_string(early) + " us before the poll time-out)";
      return protocolError();
    }
    passPollTimeout(now);
  }
  const bool directionFits = setup.in() == isInRequest(setup.request);
  // 0xFF matches none of the requests compared below, so a request in the wrong direction gets the
  // state's answer to a request it does not allow.
  const uint8_t request = directionFits ? setup.request : 0xFF;
  const bool canDnload = (options_.attributes & DfuAttribute::canDnload) != 0;
  const bool canUpload = (options_.attributes & DfuAttribute::canUpload) != 0;

  // Moves nothing itself, but passPollTimeout() has already run: a GETSTATE sent during dnBusy
  // reads dnloadSync. While waiting for the reset even this query stalls.
  if (request == DfuRequest::getState && state_ != DfuState::manifestWaitReset)
    return {false, {static_cast<uint8_t>(state_)}};

  switch (state_) {
    case DfuState::dfuIdle:
      // The first block restarts both counters, so checked block numbers begin at 0 in each
      // download. A DNLOAD without data has nothing to finish here and is an error.
      if (request == DfuRequest::dnload && setup.length > 0 && canDnload) {
        blockIndex_ = 0;
        expectedBlock_ = 0;
        return download(setup, dataOut);
      }
      if (request == DfuRequest::upload && canUpload) {
        uploadPosition_ = 0;
        return upload(setup);
      }
      if (request == DfuRequest::abort)
        return {};
      if (request == DfuRequest::getStatus)
        return statusReply(device);
      if (request == DfuRequest::detach && options_.detachLeavesDfuMode) {
        reboot(device, Mode::application, options_.rebootDelayMs);
        return {};
      }
      return protocolError();

    case DfuState::dnloadSync:
      if (request == DfuRequest::getStatus)
        return statusReply(device);
      if (request == DfuRequest::abort && options_.abortInSyncStates) {
        state_ = DfuState::dfuIdle;
        return {};
      }
      return protocolError();

    case DfuState::dnloadIdle:
      if (request == DfuRequest::dnload && setup.length > 0)
        return download(setup, dataOut);
      // A DNLOAD without data ends the download. When numbers are checked it has to carry the next
      // one: after blocks 0, 1 and 2 it must say 3.
      if (request == DfuRequest::dnload) {
        if (options_.checkBlockNumbers && setup.value != expectedBlock_)
          return protocolError();
        blockNumbers_.push_back(setup.value);
        startManifestation();
        return {};
      }
      if (request == DfuRequest::abort) {
        state_ = DfuState::dfuIdle;
        status_ = DfuStatus::ok;  // a write failure reported in dfuDNLOAD-IDLE ends here
        return {};
      }
      if (request == DfuRequest::getStatus)
        return statusReply(device);
      return protocolError();

    case DfuState::manifestSync:
      if (request == DfuRequest::getStatus)
        return statusReply(device);
      if (request == DfuRequest::abort && options_.abortInSyncStates) {
        state_ = DfuState::dfuIdle;
        return {};
      }
      return protocolError();

    case DfuState::manifestWaitReset:
      // Waits for the reset; answers nothing meanwhile.
      return {true, {}};

    case DfuState::uploadIdle:
      // The block number is not looked at; uploadPosition_ alone decides which bytes come next.
      if (request == DfuRequest::upload)
        return upload(setup);
      if (request == DfuRequest::abort) {
        state_ = DfuState::dfuIdle;
        return {};
      }
      if (request == DfuRequest::getStatus)
        return statusReply(device);
      return protocolError();

    case DfuState::error:
      if (request == DfuRequest::getStatus)
        return statusReply(device);
      // Clearing the status is the one request that leaves the error state. Others stall and keep
      // the first error's status for the host to read.
      if (request == DfuRequest::clrStatus) {
        state_ = DfuState::dfuIdle;
        status_ = DfuStatus::ok;
        return {};
      }
      return {true, {}};

    default:
      // An application state forced on the bootloader: only the queries answer.
      if (request == DfuRequest::getStatus)
        return {false, statusBytes(0)};
      return {true, {}};
  }
}

// The host waited the poll time-out (or is taken to have): the device has
// finished what kept it busy.
void DfuDevice::passPollTimeout(Clock::time_point) {
  // Clears the deadline so it cannot be held against a later request. A device that is not
  // manifestation tolerant ends in manifestWaitReset and stalls DFU requests until the bus is
  // reset or it reboots.
  busyUntil_.reset();
  if (state_ == DfuState::dnBusy)
    state_ = DfuState::dnloadSync;
  else if (state_ == DfuState::manifest)
    state_ = (options_.attributes & DfuAttribute::manifestationTolerant) ? DfuState::manifestSync
                                                                         : DfuState::manifestWaitReset;
}

// Only parks the block; statusReply() writes it to the flash once the sync and busy answers are
// used up. Both of those counts are reloaded for each block.
DfuDevice::Reply DfuDevice::download(const Setup& setup, const Bytes& dataOut) {
  if (setup.length > options_.transferSize || dataOut.size() != setup.length)
    return protocolError();
  if (options_.checkBlockNumbers && setup.value != expectedBlock_)
    return protocolError();
  blockNumbers_.push_back(setup.value);
  ++expectedBlock_;
  pendingBlock_ = dataOut;
  busyLeft_ = busyPolls_;
  syncLeft_ = options_.syncAnswers;
  state_ = DfuState::dnloadSync;
  return {};
}

// Reads on from where the last frame ended. With 2500 bytes stored and 1024 asked for, the frames
// are 1024, 1024 and 452, and the last returns to dfuIdle. With 2048 stored, a third, empty frame
// ends the upload.
DfuDevice::Reply DfuDevice::upload(const Setup& setup) {
  const Bytes& stored = flash_[target_];
  // setFlash() may put in a shorter image between two frames; the limit keeps the start within
  // what is stored now.
  const size_t from = std::min(uploadPosition_, stored.size());
  const size_t count = std::min<size_t>(setup.length, stored.size() - from);
  Bytes data(stored.begin() + static_cast<long>(from), stored.begin() + static_cast<long>(from + count));
  uploadPosition_ = from + count;
  // A short frame ends the upload.
  state_ = count < setup.length ? DfuState::dfuIdle : DfuState::uploadIdle;
  return {false, std::move(data)};
}

// Only sets the counters and the state. The manifestation itself happens in statusReply(), so a
// host that never asks for the status never completes it.
void DfuDevice::startManifestation() {
  manifestLeft_ = manifestPolls_;
  manifestSyncLeft_ = options_.manifestSyncAnswers;
  state_ = DfuState::manifestSync;
}

// DFU_GETSTATUS in DFU mode: the reply names the state the device enters
// with it, so a status request is what moves a download on.
DfuDevice::Reply DfuDevice::statusReply(DeviceContext& device) {
  // Spends sync answers first, then busy answers, then decides the block's outcome. With one sync
  // answer and two busy polls, four status requests report dnloadSync, dnBusy, dnBusy and
  // dnloadIdle.
  const Clock::time_point now = Clock::now();
  const bool tolerant = (options_.attributes & DfuAttribute::manifestationTolerant) != 0;
  uint32_t pollTimeout = 0;
  if (state_ == DfuState::dnloadSync) {
    if (syncLeft_ > 0) {
      --syncLeft_;
    } else if (busyLeft_ > 0) {
      // kBusyForever is not counted down, so the block stays busy and is never written.
      if (busyLeft_ != kBusyForever)
        --busyLeft_;
      state_ = DfuState::dnBusy;
      pollTimeout = busyPollTimeoutMs_;
      injected_ = "busy";
    } else {
      // A scripted failure without an index hits the next block to finish; with index 2 it hits
      // the third, as blockIndex_ counts from 0. If both kinds match, the one leading to the error
      // state wins.
      const bool failing = blockFailure_ && (!blockFailure_->second || *blockFailure_->second == blockIndex_);
      const bool failingInIdle =
          blockStatusInIdle_ && (!blockStatusInIdle_->second || *blockStatusInIdle_->second == blockIndex_);
      if (failing) {
        state_ = DfuState::error;
        status_ = blockFailure_->first;
        // A failure is used once, so a repeated download does not meet it again unless it is armed
        // anew.
        blockFailure_.reset();
      } else if (failingInIdle || status_ != DfuStatus::ok) {
        // The write failed (now or earlier in this download): the device
        // says so in bStatus and takes the next block as if nothing
        // happened, writing nothing more.
        if (failingInIdle) {
          status_ = blockStatusInIdle_->first;
          blockStatusInIdle_.reset();
        }
        injected_ = "block status " + std::to_string(static_cast<int>(status_));
        // Counts the block though nothing was stored, so a failure scripted for a later index
        // still meets the right block.
        ++blockIndex_;
        state_ = DfuState::dnloadIdle;
      } else if (options_.lockedTargets.count(target_) && !unlocked_.count(target_)) {
        // Not used up like the scripted failures: each attempt ends here until unlockTarget adds
        // the target to unlocked_.
        state_ = DfuState::error;
        status_ = options_.lockedStatus;
      } else {
        Bytes& stored = flash_[target_];
        if (blockIndex_ == 0)
          stored.clear();  // erased as the download's first block is written
        stored.insert(stored.end(), pendingBlock_.begin(), pendingBlock_.end());
        ++blockIndex_;
        state_ = DfuState::dnloadIdle;
      }
      // Whatever the outcome, the block is done with; the next DNLOAD brings its own data.
      pendingBlock_.clear();
    }
  } else if (state_ == DfuState::manifestSync) {
    if (manifestSyncLeft_ > 0) {
      --manifestSyncLeft_;
    } else if (tolerant && manifestLeft_ > 0) {
      // Only a tolerant device goes through these polls, and after them a scripted failure is
      // still checked before success is counted.
      if (manifestLeft_ != kBusyForever)
        --manifestLeft_;
      state_ = DfuState::manifest;
      pollTimeout = manifestPollTimeoutMs_;
    } else if (manifestFailure_) {
      state_ = DfuState::error;
      status_ = *manifestFailure_;
      manifestFailure_.reset();
    } else if (!tolerant) {
      // The device manifests out of reach and then waits for a reset (or
      // gives itself one when it can detach).
      ++manifestations_;
      // From now on buildSpec() gives the application its upgraded version. attached() leaves the
      // flag alone, so it outlasts the reboot.
      upgraded_ = true;
      state_ = DfuState::manifest;
      pollTimeout = manifestPollTimeoutMs_;
      // The delay covers the poll time-out too: 500 ms plus a reboot delay of 100 ms leaves the
      // device on the bus for 600 ms. Without willDetach it stays until busReset().
      if (options_.attributes & DfuAttribute::willDetach)
        reboot(device, Mode::application, static_cast<int>(manifestPollTimeoutMs_) + options_.rebootDelayMs);
    } else {
      ++manifestations_;
      upgraded_ = true;
      state_ = DfuState::dfuIdle;
    }
  }
  // dfuModeRequest() has already left an earlier busy state, so being in one here means this reply
  // entered it, and the time-out runs from now.
  if (state_ == DfuState::dnBusy || state_ == DfuState::manifest)
    busyUntil_ = now + std::chrono::milliseconds(pollTimeout);
  return {false, statusBytes(pollTimeout)};
}

// Reads state_ and status_, so callers change those first. The time-out takes three bytes, low
// byte first: 1000 ms (0x3E8) becomes E8 03 00.
Bytes DfuDevice::statusBytes(uint32_t pollTimeoutMs) const {
  return {static_cast<uint8_t>(status_),
          static_cast<uint8_t>(pollTimeoutMs & 0xFF),
          static_cast<uint8_t>((pollTimeoutMs >> 8) & 0xFF),
          static_cast<uint8_t>((pollTimeoutMs >> 16) & 0xFF),
          static_cast<uint8_t>(state_),
          0};
}

// A request the state does not allow: the device stalls it and keeps the
// error until DFU_CLRSTATUS.
DfuDevice::Reply DfuDevice::protocolError() {
  state_ = DfuState::error;
  status_ = DfuStatus::errStalledPkt;
  busyUntil_.reset();
  return {true, {}};
}

// The device resets into its bootloader on a reboot request and never
// acknowledges it: the transfer ends when the device leaves the bus.
DfuDevice::Reply DfuDevice::rebootBeforeAck(DeviceContext& device) {
  injected_ = "reset before acknowledging";
  reboot(device, Mode::dfu, options_.rebootDelayMs);
  Reply reply;
  reply.unanswered = true;
  return reply;
}

// Call with the mutex held, as upgraded_ is read. This only counts and orders the change; mode_
// and state_ switch in attached(), and requests until then meet the old mode. A negative delay
// becomes 0.
void DfuDevice::reboot(DeviceContext& device, Mode into, int delayMs) {
  ++reboots_;
  device.reenumerate(buildSpec(into, upgraded_), std::max(delayMs, 0));
}

void DfuDevice::attached(DeviceContext& device) {
  std::lock_guard lock(mutex_);
  // The mode is recognised by the configuration the device came up with. The two always differ,
  // since the DFU interface's protocol is 1 in the application and 2 in DFU mode.
  const bool dfu = device.spec().configurations == buildSpec(Mode::dfu, upgraded_).configurations;
  mode_ = dfu ? Mode::dfu : Mode::application;
  // A restart: everything but the flash is gone.
  state_ = dfu ? DfuState::dfuIdle : DfuState::appIdle;
  status_ = DfuStatus::ok;
  detachDeadline_.reset();
  busyUntil_.reset();
  target_ = 0;
  pendingBlock_.clear();
  uploadPosition_ = 0;
  // The image check and unlocks have to be repeated after each restart. Armed failures, target
  // regions and the recorded exchanges are kept.
  metadataHeader_.reset();
  unlocked_.clear();
  challenge_.reset();
  // The audio interfaces exist only in the application's configuration.
  if (audio_ && !dfu)
    audio_->restart();
}

void DfuDevice::busReset(DeviceContext& device) {
  std::lock_guard lock(mutex_);
  if (mode_ == Mode::application) {
    // A reset while the detach is pending leads into DFU mode: with a value of 1000, a reset after
    // 400 ms does and one after 1200 ms does not. A detach without a deadline counts as pending.
    const bool timerRunning = state_ == DfuState::appDetach && (!detachDeadline_ || Clock::now() < *detachDeadline_);
    if (timerRunning)
      reboot(device, Mode::dfu, options_.rebootDelayMs);
    state_ = DfuState::appIdle;
    detachDeadline_.reset();
    return;
  }
  // The new image is taken as finished, so the reset starts the application instead of returning
  // to dfuIdle.
  if (state_ == DfuState::manifestWaitReset || state_ == DfuState::manifest) {
    reboot(device, Mode::application, options_.rebootDelayMs);
    return;
  }
  // The bootloader stays; what was under way is gone.
  state_ = DfuState::dfuIdle;
  status_ = DfuStatus::ok;
  busyUntil_.reset();
  target_ = 0;
}

// In DFU mode the alternate setting is the target number, and so the flash area that downloads and
// uploads use. selectImage sets the same field.
void DfuDevice::alternateSettingSelected(DeviceContext&, uint8_t interfaceNumber, uint8_t alternateSetting) {
  std::lock_guard lock(mutex_);
  if (mode_ == Mode::dfu && interfaceNumber == options_.interfaceNumber)
    target_ = alternateSetting;
  if (mode_ == Mode::application && audio_)
    audio_->alternateSettingSelected(interfaceNumber, alternateSetting);
}

DfuState DfuDevice::state() const {
  std::lock_guard lock(mutex_);
  return state_;
}

DfuStatus DfuDevice::status() const {
  std::lock_guard lock(mutex_);
  return status_;
}

DfuDevice::Mode DfuDevice::mode() const {
  std::lock_guard lock(mutex_);
  return mode_;
}

// Leaves mode_ alone, so an application state can be set in DFU mode. Dropping the deadline keeps
// the next request from counting as early, and an upload starts at the first byte.
void DfuDevice::force(DfuState state, DfuStatus status) {
  std::lock_guard lock(mutex_);
  state_ = state;
  status_ = status;
  busyUntil_.reset();
  if (state == DfuState::uploadIdle)
    uploadPosition_ = 0;
}

// The index counts blocks within a download from 0 and is not the number the host sends. A second
// call replaces a failure still waiting.
void DfuDevice::failBlock(DfuStatus status, std::optional<uint32_t> blockIndex) {
  std::lock_guard lock(mutex_);
  blockFailure_ = std::make_pair(status, blockIndex);
}

// Unlike failBlock(), the device reports the status but goes on to dnloadIdle and keeps taking
// blocks without storing them.
void DfuDevice::failBlockInIdle(DfuStatus status, std::optional<uint32_t> blockIndex) {
  std::lock_guard lock(mutex_);
  blockStatusInIdle_ = std::make_pair(status, blockIndex);
}

void DfuDevice::failManifestation(DfuStatus status) {
  std::lock_guard lock(mutex_);
  manifestFailure_ = status;
}

// The count applies from the next block, since download() copies it; the time-out applies from the
// next busy answer.
void DfuDevice::setBusyPolls(int polls, uint32_t pollTimeoutMs) {
  std::lock_guard lock(mutex_);
  busyPolls_ = polls;
  busyPollTimeoutMs_ = pollTimeoutMs;
}

void DfuDevice::setManifestPolls(int polls, uint32_t pollTimeoutMs) {
  std::lock_guard lock(mutex_);
  manifestPolls_ = polls;
  manifestPollTimeoutMs_ = pollTimeoutMs;
}

void DfuDevice::setFlash(uint8_t target, Bytes bytes) {
  std::lock_guard lock(mutex_);
  flash_[target] = std::move(bytes);
}

// Looks the target up without adding it; one never written gives an empty result.
Bytes DfuDevice::flash(uint8_t target) const {
  std::lock_guard lock(mutex_);
  auto found = flash_.find(target);
  return found == flash_.end() ? Bytes{} : found->second;
}

uint8_t DfuDevice::currentTarget() const {
  std::lock_guard lock(mutex_);
  return target_;
}

int DfuDevice::manifestations() const {
  std::lock_guard lock(mutex_);
  return manifestations_;
}

int DfuDevice::reboots() const {
  std::lock_guard lock(mutex_);
  return reboots_;
}

// Returns a copy, so the caller can go through it while further requests are recorded.
std::vector<DfuDevice::Exchange> DfuDevice::exchanges() const {
  std::lock_guard lock(mutex_);
  return exchanges_;
}

void DfuDevice::clearExchanges() {
  std::lock_guard lock(mutex_);
  exchanges_.clear();
}

// Includes the number of the closing DNLOAD without data, and keeps growing from one download to
// the next.
std::vector<uint16_t> DfuDevice::blockNumbers() const {
  std::lock_guard lock(mutex_);
  return blockNumbers_;
}

}  // namespace SimBus::Usb
