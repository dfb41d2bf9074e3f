/*
 * Plays an amplifier's bootloader on the simulated HID bus: a written report goes through the
 * frame assembler in onWrite(), which counts the request, applies an armed fault, lets act() carry
 * it out and returns or queues the framed answer. An update is a session that start() opens,
 * data() fills packet by packet and end() closes with a CRC check. Application images go straight
 * to slots_, while presets and footswitch blocks wait in staged_ for commitBank(). The public
 * methods and the bus's responder share one State, whose changing fields are guarded by its mutex;
 * frames and plug events are recorded in its transcript.
 */
#include "simamplifier/amplifier.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>

#include "simamplifier/frames.h"
#include "simamplifier/messages/BootloaderMessage.pb.h"

namespace SimAmp {

namespace {

// The amplifier's input report is 64 bytes: a 4-byte header and 60 of message.
constexpr size_t kInputReport = 64;
constexpr size_t kAnswerChunk = kInputReport - kFrameHeader;
// The one payload size data() accepts, so session data is a multiple of 32 bytes, and of the
// 4-byte groups imageCrc() works in.
constexpr size_t kPacketSize = 32;

constexpr uint32_t kApplicationSlot = 0;
// Slot ranges are half-open: presets take 100 to 199 and footswitch blocks 200 to 299. They must
// not overlap, since both kinds share staged_ and slots_ and commitBank() picks a bank by its
// range alone.
constexpr uint32_t kFirstPresetSlot = 100;
constexpr uint32_t kPresetSlots = 100;
constexpr uint32_t kFirstFootswitchSlot = 200;
constexpr uint32_t kFootswitchSlots = 100;

bool hasPresets(Model model) { return model == Model::halbrinLtx || model == Model::halbrinMicroPlus; }
bool hasFootswitch(Model model) { return model == Model::halbrinLtx; }
// The 004C and 004D bootloaders take the application CRC from a last data
// packet (28 zero bytes, then the CRC little-endian); the 0048 one from UpdateEnd.
bool crcInLastPacket(Model model) { return model != Model::halbrinLtx; }

const wchar_t* productName(Model model) {
  switch (model) {
    case Model::halbrinLtx: return L"Halbrin LTX";
    case Model::halbrinMicroPlus: return L"Halbrin Micro Plus";
    case Model::brisavelII: return L"Brisavel II";
  }
  return L"";
}

// Two upper-case digits per byte. The loop variable is unsigned so that a byte such as 0xFE prints
// as FE and is not sign-extended first; digits holds the two characters and the terminator.
std::string hex(const std::string& bytes) {
  std::string text;
  char digits[3];
  for (unsigned char byte : bytes) {
    std::snprintf(digits, sizeof digits, "%02X", byte);
    text += digits;
  }
  return text;
}

// Gives the transcript its text for requests and answers alike. Tests compare these strings
// literally, so a change of wording here breaks them. For an updateEnd, flags that are false and
// an empty CRC are left out.
std::string describe(const simamp::BootloaderMessage& message) {
  using simamp::BootloaderMessage;
  switch (message.type_case()) {
    case BootloaderMessage::kDeviceDetect:
      return std::string("deviceDetect detect=") + (message.devicedetect().detect() ? "true" : "false");
    case BootloaderMessage::kDeviceDetectResponse:
      return std::string("deviceDetectResponse alive=") + (message.devicedetectresponse().alive() ? "true" : "false");
    case BootloaderMessage::kUpdateStart: {
      const auto& start = message.updatestart();
      return "updateStart " + simamp::UpdateStart::DeviceId_Name(start.deviceid()) + " slot " +
             std::to_string(start.slotnum()) + " version " + std::to_string(start.version().major()) + "." +
             std::to_string(start.version().minor()) + "." + std::to_string(start.version().patch());
    }
    case BootloaderMessage::kUpdateData:
      return "updateData packet " + std::to_string(message.updatedata().packetnumber()) + " (" +
             std::to_string(message.updatedata().payload().size()) + " bytes)";
    case BootloaderMessage::kUpdateEnd: {
      const auto& end = message.updateend();
      std::string text = "updateEnd";
      if (end.end()) text += " end";
      if (end.lastpreset()) text += " lastPreset";
      if (end.lastftswimagepacket()) text += " lastFtswImagePacket";
      if (!end.crc().empty()) text += " crc " + hex(end.crc());
      return text;
    }
    case BootloaderMessage::kUpdateStatus:
      return "updateStatus " + simamp::UpdateStatus::Status_Name(message.updatestatus().status());
    case BootloaderMessage::TYPE_NOT_SET:
      break;
  }
  return "empty message";
}

// Separates what a host may ask from the rest: answers such as updateStatus, and a message with no
// type set, give nullopt, and onWrite() then records them without replying or counting them.
std::optional<Request> requestOf(const simamp::BootloaderMessage& message) {
  switch (message.type_case()) {
    case simamp::BootloaderMessage::kDeviceDetect: return Request::deviceDetect;
    case simamp::BootloaderMessage::kUpdateStart: return Request::updateStart;
    case simamp::BootloaderMessage::kUpdateData: return Request::updateData;
    case simamp::BootloaderMessage::kUpdateEnd: return Request::updateEnd;
    default: return std::nullopt;
  }
}

simamp::BootloaderMessage statusMessage(Status status) {
  simamp::BootloaderMessage message;
  // The cast needs Status to keep the same numbers as the protobuf enum. Calling
  // mutable_updatestatus() selects the message type even when the status is 0, so a zero status
  // still goes out as an empty UpdateStatus.
  message.mutable_updatestatus()->set_status(static_cast<simamp::UpdateStatus::Status>(status));
  return message;
}

std::vector<uint8_t> serialise(const simamp::BootloaderMessage& message) {
  std::string bytes = message.SerializeAsString();
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// The bytes 12 34 56 78 give 0x12345678. Callers check for exactly 4 bytes first; with more, the
// leading ones would be shifted out unnoticed.
uint32_t bigEndian(const std::string& bytes) {
  uint32_t value = 0;
  for (unsigned char byte : bytes)
    value = value << 8 | byte;
  return value;
}

}  // namespace

uint16_t productId(Model model) {
  switch (model) {
    case Model::halbrinLtx: return 0x0048;
    case Model::halbrinMicroPlus: return 0x004C;
    case Model::brisavelII: return 0x004D;
  }
  return 0;
}

// Held by shared_ptr in the Amplifier and by weak_ptr in the bus's responder. The methods declared
// here do not lock: onWrite() takes the mutex itself, and the others expect it to be held already.
class Amplifier::State {
 public:
  // One update between UpdateStart and UpdateEnd. nextPacket is the number the next data packet
  // must carry, and data grows by 32 bytes with each accepted packet.
  struct Session {
    simamp::UpdateStart::DeviceId target = simamp::UpdateStart::APPLICATION;
    uint32_t slot = 0;
    Version version;
    uint64_t nextPacket = 0;
    std::vector<uint8_t> data;
  };

  State(Model model, std::wstring serialNumber, std::string path, Version installed)
      : model_(model), serialNumber_(std::move(serialNumber)), path_(std::move(path)), installed_(installed) {}

  std::vector<SimBus::Report> onWrite(const SimBus::Report& written);
  Status act(const simamp::BootloaderMessage& request, simamp::BootloaderMessage& answer);
  Status start(const simamp::UpdateStart& request);
  Status data(const simamp::UpdateData& request);
  Status end(const simamp::UpdateEnd& request);
  Status commitBank(uint32_t first, uint32_t count, const std::string& crc);
  // delayMs moves the stamp ahead of the bus clock, so an answer can be recorded while it is being
  // made and still carry the time it reaches the host.
  void note(TranscriptEntry::Direction direction, SimBus::Report bytes, std::string text, int64_t delayMs = 0) {
    transcript_.push_back(TranscriptEntry{SimBus::clockMs() + delayMs, direction, std::move(bytes), std::move(text)});
  }
  // Needs the mutex held and does nothing when already unplugged. handle_ keeps its old value
  // until the next plug(), and committed slots, request counts and armed faults stay as they were.
  void unplugLocked(const char* why) {
    if (!plugged_)
      return;
    plugged_ = false;
    // What was not yet committed does not outlive the power.
    session_.reset();
    staged_.clear();
    assembler_ = FrameAssembler();
    SimBus::unplug(handle_);
    note(TranscriptEntry::Direction::event, {}, why);
  }

  const Model model_;
  const std::wstring serialNumber_;
  const std::string path_;
  std::mutex mutex_;
  SimBus::DeviceHandle handle_ = 0;
  bool plugged_ = false;
  bool silent_ = false;
  bool fullOutputReports_ = false;
  int64_t latencyMs_ = 0;
  // Requests received so far by kind, never reset, so the counts run on across unplugging. faults_
  // is keyed by kind and by the count at which the fault fires.
  std::map<Request, int64_t> seen_;
  std::map<std::pair<Request, int64_t>, Fault> faults_;
  FrameAssembler assembler_;
  // The frames of the latest answer made, kept without any damage applied to them, for a stale
  // fault to send again.
  std::vector<SimBus::Report> lastAnswer_;
  std::optional<Session> session_;
  // Slots received but not yet covered by a checked CRC. They outlive their session, because a
  // bank is spread over many sessions, one for each slot.
  std::map<uint32_t, std::vector<uint8_t>> staged_;
  std::map<uint32_t, std::vector<uint8_t>> slots_;
  std::optional<Version> updatedVersion_;
  Version installed_;
  std::vector<TranscriptEntry> transcript_;
};

std::vector<SimBus::Report> Amplifier::State::onWrite(const SimBus::Report& written) {
  using Direction = TranscriptEntry::Direction;
  std::lock_guard lock(mutex_);
  if (!plugged_)
    return {};
  // The report id byte is the host's; the frame follows the same layout with it.
  switch (assembler_.push(written.data(), written.size())) {
    case FrameAssembler::Outcome::ignored:
      note(Direction::toAmplifier, written, "frame ignored");
      return {};
    case FrameAssembler::Outcome::pending:
      note(Direction::toAmplifier, written, "chunk");
      return {};
    case FrameAssembler::Outcome::message:
      break;
  }
  simamp::BootloaderMessage request;
  const auto& bytes = assembler_.message();
  // message() refers to the assembler's own buffer, which the next whole message overwrites; the
  // mutex keeps that from happening while it is parsed here.
  if (!request.ParseFromArray(bytes.data(), static_cast<int>(bytes.size()))) {
    note(Direction::toAmplifier, written, "unparsable message");
    return {};
  }
  std::string text = describe(request);
  const std::optional<Request> kind = requestOf(request);
  if (!kind) {
    note(Direction::toAmplifier, written, text + " (not a request)");
    return {};
  }
  std::optional<Fault> fault;
  // The count goes up before the lookup, so the first request of a kind has number 1. A fault is
  // erased as it fires and so acts once. Both happen before the silence check: a request to a
  // silent amplifier still counts and still uses up its fault.
  if (auto armed = faults_.find({*kind, ++seen_[*kind]}); armed != faults_.end()) {
    fault = armed->second;
    faults_.erase(armed);
  }
  // An unanswered request is not acted on either. The session stays as it was, and a host that
  // repeats the lost packet later finds it still expected.
  if (silent_ || (fault && fault->kind == Fault::Kind::silence)) {
    note(Direction::toAmplifier, written, text + " (unanswered)");
    return {};
  }
  note(Direction::toAmplifier, written, text);
  if (fault && fault->kind == Fault::Kind::unplug) {
    unplugLocked("unplugged");
    return {};
  }

  simamp::BootloaderMessage answer;
  if (fault && fault->kind == Fault::Kind::status) {
    // A refused request ends the update in progress.
    session_.reset();
    // act() is skipped, so the request itself has no effect: an UpdateEnd refused this way stores
    // nothing.
    answer = statusMessage(fault->status);
  } else {
    act(request, answer);
  }
  const std::vector<SimBus::Report> frames = frameMessage(serialise(answer), kAnswerChunk, kInputReport);
  std::vector<SimBus::Report> sent;
  std::vector<std::string> texts;
  if (fault && fault->kind == Fault::Kind::stale) {
    // The old frames go ahead of the real answer. With no answer given yet, a plain Success stands
    // in for them.
    const std::vector<SimBus::Report> stale =
        lastAnswer_.empty() ? frameMessage(serialise(statusMessage(Status::success)), kAnswerChunk, kInputReport)
                            : lastAnswer_;
    for (const auto& frame : stale) {
      sent.push_back(frame);
      texts.push_back("stale answer");
    }
  }
  lastAnswer_ = frames;
  for (SimBus::Report frame : frames) {
    std::string frameText = describe(answer);
    if (fault && fault->kind == Fault::Kind::damagedLength) {
      // For a 4-byte answer the length 0x0004 becomes 0x0104, which is 260, while the report has
      // room for 60.
      frame[2] = 0x01;  // 256 + n bytes announced in a 64-byte report
      frameText = "damaged length";
    } else if (fault && fault->kind == Fault::Kind::damagedMessage) {
      frame[3] = 2;  // a field tag whose wire type does not exist
      frame[4] = 0x0F;
      frame[5] = 0xFF;
      frameText = "damaged message";
    }
    sent.push_back(std::move(frame));
    texts.push_back(std::move(frameText));
  }
  // Set after the answer has been built, so the request that carried the fault is still answered
  // and the next one is not.
  if (fault && fault->kind == Fault::Kind::fallsSilent)
    silent_ = true;
  const int64_t extraDelay = fault ? std::max<int64_t>(fault->delayMs, 0) : 0;
  // With a latency of 2 and a fault delay of 1500, the frames are stamped and queued at 1502. Any
  // fault with a positive delayMs is late, whatever its kind.
  const int64_t delay = latencyMs_ + extraDelay;
  for (size_t i = 0; i < sent.size(); ++i)
    note(Direction::fromAmplifier, sent[i], texts[i], delay);
  if (extraDelay > 0) {
    // Later than the bus's own latency: queued on the bus clock instead of returned.
    for (auto& frame : sent)
      SimBus::queueInput(handle_, std::move(frame), delay);
    return {};
  }
  return sent;
}

// DeviceDetect leaves the session alone. For the other requests the answer is the status their
// handler returns, and a status other than success ends the session, so the host has to begin
// again with UpdateStart.
Status Amplifier::State::act(const simamp::BootloaderMessage& request, simamp::BootloaderMessage& answer) {
  Status status = Status::success;
  switch (request.type_case()) {
    case simamp::BootloaderMessage::kDeviceDetect:
      answer.mutable_devicedetectresponse()->set_alive(true);
      return status;
    case simamp::BootloaderMessage::kUpdateStart:
      status = start(request.updatestart());
      break;
    case simamp::BootloaderMessage::kUpdateData:
      status = data(request.updatedata());
      break;
    case simamp::BootloaderMessage::kUpdateEnd:
      status = end(request.updateend());
      break;
    default:
      status = Status::genericError;
      break;
  }
  if (status != Status::success)
    session_.reset();
  answer = statusMessage(status);
  return status;
}

Status Amplifier::State::start(const simamp::UpdateStart& request) {
  const uint32_t slot = request.slotnum();
  switch (request.deviceid()) {
    case simamp::UpdateStart::APPLICATION:
      if (slot != kApplicationSlot)
        return Status::slotOutOfBounds;
      break;
    case simamp::UpdateStart::PRESETS:
      if (!hasPresets(model_) || slot < kFirstPresetSlot || slot >= kFirstPresetSlot + kPresetSlots)
        return Status::slotOutOfBounds;
      break;
    case simamp::UpdateStart::FOOTSWITCH:
      if (!hasFootswitch(model_) || slot < kFirstFootswitchSlot || slot >= kFirstFootswitchSlot + kFootswitchSlots)
        return Status::slotOutOfBounds;
      break;
    default:
      return Status::genericError;
  }
  const auto& version = request.version();
  // Replaces a session still in progress, dropping its data, and sets the expected packet back to
  // 0. Slots already in staged_ are kept.
  session_ = Session{request.deviceid(), slot, Version{version.major(), version.minor(), version.patch()}, 0, {}};
  return Status::success;
}

Status Amplifier::State::data(const simamp::UpdateData& request) {
  // Having no session is reported as a sequence error too, and the sequence is checked before the
  // size: a packet wrong in both ways answers invalidPacketSequence.
  if (!session_ || request.packetnumber() != session_->nextPacket)
    return Status::invalidPacketSequence;
  if (request.payload().size() != kPacketSize)
    return Status::invalidPacketSize;
  session_->data.insert(session_->data.end(), request.payload().begin(), request.payload().end());
  ++session_->nextPacket;
  return Status::success;
}

Status Amplifier::State::end(const simamp::UpdateEnd& request) {
  if (!session_)
    return Status::invalidPacketSequence;
  if (!request.end())
    return Status::genericError;
  // Taken out before the checks, so whichever way this returns, no session is left and another
  // UpdateEnd is refused.
  Session session = std::move(*session_);
  session_.reset();
  switch (session.target) {
    case simamp::UpdateStart::APPLICATION: {
      std::vector<uint8_t> image = std::move(session.data);
      if (crcInLastPacket(model_)) {
        // Packets are 32 bytes, so this means none arrived. Without the check, the subtraction of
        // 4 below would wrap around.
        if (image.size() < kPacketSize)
          return Status::invalidCrc;
        const size_t crcAt = image.size() - 4;
        // Each byte is widened to uint32_t before the shift, because a top byte of 0x80 or more
        // shifted by 24 as an int would run into the sign bit.
        const uint32_t sent = uint32_t(image[crcAt]) | uint32_t(image[crcAt + 1]) << 8 |
                              uint32_t(image[crcAt + 2]) << 16 | uint32_t(image[crcAt + 3]) << 24;
        // The CRC covers the image and the filler in front of the CRC itself. For a 128-byte image
        // the data is 160 bytes: the CRC is read at 156, computed over bytes 0 to 155, and the
        // resize brings the image back to 128.
        if (imageCrc(image.data(), crcAt) != sent)
          return Status::invalidCrc;
        image.resize(image.size() - kPacketSize);
      } else if (request.crc().size() != 4 || bigEndian(request.crc()) != imageCrc(image.data(), image.size())) {
        return Status::invalidCrc;
      }
      slots_[kApplicationSlot] = std::move(image);
      // Remembered for reboot(); until then installedVersion() keeps reporting the old one. Preset
      // and footswitch versions are not recorded.
      updatedVersion_ = session.version;
      return Status::success;
    }
    case simamp::UpdateStart::PRESETS:
      staged_[session.slot] = std::move(session.data);
      return request.lastpreset() ? commitBank(kFirstPresetSlot, kPresetSlots, request.crc()) : Status::success;
    case simamp::UpdateStart::FOOTSWITCH:
      staged_[session.slot] = std::move(session.data);
      return request.lastftswimagepacket() ? commitBank(kFirstFootswitchSlot, kFootswitchSlots, request.crc())
                                           : Status::success;
    default:
      return Status::genericError;
  }
}

// One CRC covers every slot of a preset bank or footswitch image, in slot
// order; only a bank whose CRC holds replaces what the slots held.
Status Amplifier::State::commitBank(uint32_t first, uint32_t count, const std::string& crc) {
  // The map is ordered by slot number, so walking it gives the slot order the CRC needs. Slots
  // that were not staged add nothing, which lets a footswitch image fill fewer than its 100.
  auto begin = staged_.lower_bound(first);
  auto end = staged_.lower_bound(first + count);
  uint32_t computed = 0xFFFFFFFF;
  for (auto it = begin; it != end; ++it)
    computed = imageCrc(it->second.data(), it->second.size(), computed);
  const bool good = crc.size() == 4 && bigEndian(crc) == computed;
  if (good)
    for (auto it = begin; it != end; ++it)
      slots_[it->first] = std::move(it->second);
  // Dropped on failure as well, so after a bad CRC the host must send the whole bank again.
  staged_.erase(begin, end);
  return good ? Status::success : Status::invalidCrc;
}

Amplifier::Amplifier(Model model, std::wstring serialNumber, std::string path, Version installed)
    : state_(std::make_shared<State>(model, std::move(serialNumber), std::move(path), installed)) {}

Amplifier::~Amplifier() {
  std::lock_guard lock(state_->mutex_);
  // Handle 0 means it was never plugged in, so the bus has nothing to remove.
  if (state_->handle_ == 0)
    return;
  try {
    SimBus::setResponder(state_->handle_, nullptr);
    if (state_->plugged_)
      SimBus::unplug(state_->handle_);
  } catch (const std::exception&) {
    // The bus was reset under the amplifier: nothing of it is left there.
  }
}

void Amplifier::plug() {
  std::lock_guard lock(state_->mutex_);
  if (state_->plugged_)
    return;
  SimBus::DeviceSpec spec;
  spec.vendorId = kVendorId;
  spec.productId = productId(state_->model_);
  spec.serialNumber = state_->serialNumber_;
  spec.path = state_->path_;
  spec.containerId = state_->path_;
  spec.product = productName(state_->model_);
  // Major version in the high byte, minor in the low one: 1.2.18 gives 0x0102. The patch number
  // has no place in it.
  spec.releaseNumber = static_cast<uint16_t>(state_->installed_.major << 8 | (state_->installed_.minor & 0xFF));
  spec.reportDescriptor = SimBus::vendorReportDescriptor(spec.inputReportSize, spec.outputReportSize);
  state_->handle_ = SimBus::plug(spec, SimBus::Notify::yes);
  // A weak reference, so the bus's responder does not keep the State alive. Once the Amplifier is
  // gone, lock() yields null and a write gets no answer.
  std::weak_ptr<State> weak = state_;
  SimBus::setResponder(state_->handle_, [weak](const SimBus::Report& written) {
    auto state = weak.lock();
    return state ? state->onWrite(written) : std::vector<SimBus::Report>{};
  });
  // These settings belong to a handle on the bus, and each plugging makes a new one, so they are
  // applied again here from the stored values.
  SimBus::setReplyLatency(state_->handle_, state_->latencyMs_);
  SimBus::refuseShortWrites(state_->handle_, state_->fullOutputReports_);
  state_->plugged_ = true;
  state_->assembler_ = FrameAssembler();
  state_->note(TranscriptEntry::Direction::event, {}, "plugged");
}

void Amplifier::unplug() {
  std::lock_guard lock(state_->mutex_);
  state_->unplugLocked("unplugged");
}

// The one place where an updated version becomes the installed one; unplug() followed by plug()
// keeps the old. The inner scope releases the mutex before plug(), which locks it again and would
// otherwise deadlock. An amplifier already unplugged is simply plugged in.
void Amplifier::reboot() {
  {
    std::lock_guard lock(state_->mutex_);
    state_->unplugLocked("rebooting");
    if (state_->updatedVersion_)
      state_->installed_ = *state_->updatedVersion_;
  }
  plug();
}

bool Amplifier::plugged() const {
  std::lock_guard lock(state_->mutex_);
  return state_->plugged_;
}

SimBus::DeviceHandle Amplifier::handle() const {
  std::lock_guard lock(state_->mutex_);
  return state_->handle_;
}

Model Amplifier::model() const { return state_->model_; }

void Amplifier::arm(Request request, int nth, Fault fault) {
  std::lock_guard lock(state_->mutex_);
  // nth counts from now: with 3 requests seen, nth 2 arms request 5, and anything below 1 means
  // the next one. A second fault for the same request replaces the first.
  state_->faults_[{request, state_->seen_[request] + std::max(nth, 1)}] = fault;
}

void Amplifier::setSilent(bool silent) {
  std::lock_guard lock(state_->mutex_);
  state_->silent_ = silent;
}

void Amplifier::setReplyLatency(int64_t milliseconds) {
  std::lock_guard lock(state_->mutex_);
  // Negative values become 0. While unplugged the value is just stored, and plug() hands it to the
  // bus.
  state_->latencyMs_ = std::max<int64_t>(milliseconds, 0);
  if (state_->plugged_)
    SimBus::setReplyLatency(state_->handle_, state_->latencyMs_);
}

void Amplifier::requireFullOutputReports(bool required) {
  std::lock_guard lock(state_->mutex_);
  state_->fullOutputReports_ = required;
  if (state_->plugged_)
    SimBus::refuseShortWrites(state_->handle_, required);
}

// Returns a copy, or nullopt for a slot never committed. Staged data does not show here.
std::optional<std::vector<uint8_t>> Amplifier::slot(uint32_t number) const {
  std::lock_guard lock(state_->mutex_);
  auto found = state_->slots_.find(number);
  if (found == state_->slots_.end())
    return std::nullopt;
  return found->second;
}

Version Amplifier::installedVersion() const {
  std::lock_guard lock(state_->mutex_);
  return state_->installed_;
}

std::vector<TranscriptEntry> Amplifier::transcript() const {
  std::lock_guard lock(state_->mutex_);
  return state_->transcript_;
}

}  // namespace SimAmp
