#include "families/bootloader/update/dfuthread.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "core/io/coreziparchive.h"
#include "core/runtime/corelog.h"
#include "families/bootloader/bootloaderwire.h"
#include "families/bootloader/update/imagecrc.h"
#include "hostinterfaces/resultcodes.h"

namespace bootloader {

namespace {
constexpr int32_t kStateGoing = 1;
// A Success from the amplifier leaves the update going.
static_assert(kStateGoing == UpdateStatus::Success);
constexpr int32_t kStateAborted = 2;
constexpr size_t kPacketBytes = wire::kUpdatePacketSize;
constexpr size_t kFootswitchBlockBytes = 4096;
constexpr uint32_t kPresetSlotBase = 100;
constexpr uint32_t kFootswitchSlotBase = 200;

std::vector<uint8_t> padded(const uint8_t* data, size_t size) {
  std::vector<uint8_t> buffer((size + kPacketBytes - 1) / kPacketBytes * kPacketBytes, 0);
  if (size > 0) std::memcpy(buffer.data(), data, size);
  return buffer;
}

std::string presetName(int32_t index) {
  return (index < 10 ? "0" : "") + std::to_string(index) + ".preset";
}
}  // namespace

DfuThread::DfuThread(BootloaderTransport& transport, Settings settings, UpdateAbortSlot* abortSlot)
    : transport_(transport), settings_(std::move(settings)), abortSlot_(abortSlot) {
  transport_.setListener(this);
  if (abortSlot_) abortSlot_->registerUpdateAbort(this);
}

DfuThread::~DfuThread() {
  // First out of the abort slot: a deactivation from now on must not reach a
  // job that is going away.
  if (abortSlot_) abortSlot_->unregisterUpdateAbort(this);
  if (thread_.joinable()) thread_.join();
  transport_.removeListener(this);
}

int32_t DfuThread::CheckStatus() {
  if (transport_.state() == TransportState::Lost) {
    std::lock_guard guard(lock_);
    state_ = kStateAborted;
  }
  return result();
}

int32_t DfuThread::Finish() { return result(); }

int32_t DfuThread::Start(const uint8_t* image, int32_t size, int32_t sectionKind, bool) {
  // The previous section's thread may still be on its way out.
  if (thread_.joinable()) thread_.join();
  if (!transport_.hasListener(this)) fail(Gearbay::Host::kResultUpdateFailed);
  if (result() != Gearbay::Host::kResultSuccess) return result();
  if (size < 0 || (size > 0 && !image)) return Gearbay::Host::kResultUnsupported;
  image_ = image;
  size_ = size;
  kind_ = sectionKind;
  {
    std::lock_guard guard(lock_);
    finished_ = 0;
    remainingSteps_ = 0;
    stepCount_ = 0;
    stepProgress_ = 0;
  }
  thread_ = std::thread(&DfuThread::run, this);
  return Gearbay::Host::kResultSuccess;
}

int32_t DfuThread::GetProgress(int32_t* finished, int32_t* current, int32_t* total) {
  std::lock_guard guard(lock_);
  *finished = finished_;
  *total = size_;
  *current = stepCount_ > 0 ? int32_t(double(size_) * (double(stepProgress_) / stepCount_ + 1.0 -
                                                       double(remainingSteps_) / stepCount_))
                            : 0;
  if (failure_ != 0) return failure_;
  return state_ == kStateGoing ? Gearbay::Host::kResultSuccess : Gearbay::Host::kResultUpdateFailed;
}

int32_t DfuThread::Wait() {
  // A running thread uses the image and the transport: the caller may free
  // neither before it has ended, however long its last wait takes.
  if (thread_.joinable()) thread_.join();
  return result();
}

void DfuThread::Abort() {
  std::lock_guard guard(lock_);
  state_ = kStateAborted;
  finished_ = 1;
}

void DfuThread::onBootloaderMessage(const BootloaderMessage& message) {
  if (message.type_case() != BootloaderMessage::kUpdateStatus) return;
  std::lock_guard guard(lock_);
  // Only while the update goes: a Success that comes after an abort or a
  // refusal (late, repeated, or racing the unplug) must not undo it.
  if (state_ != kStateGoing) return;
  state_ = int32_t(message.updatestatus().status());
  // The host hears only that the update failed: the amplifier's reason is
  // kept here.
  if (state_ != kStateGoing) coreWarning("Firmware update: the amplifier answered UpdateStatus %d", state_);
}

void DfuThread::run() {
  switch (kind_) {
    case kSectionApplication: sendApplication(); break;
    case kSectionPresets: sendPresets(); break;
    case kSectionFootswitch: sendFootswitch(); break;
    default: break;
  }
  std::lock_guard guard(lock_);
  finished_ = 1;
}

int32_t DfuThread::result() {
  std::lock_guard guard(lock_);
  if (failure_ != 0) return failure_;
  return state_ == kStateGoing ? Gearbay::Host::kResultSuccess : Gearbay::Host::kResultUpdateFailed;
}

bool DfuThread::going() {
  std::lock_guard guard(lock_);
  return state_ == kStateGoing && failure_ == 0;
}

void DfuThread::fail(int32_t code) {
  std::lock_guard guard(lock_);
  // A refusal or an abort that came first is why the section stops: a send
  // that fails afterwards (its channel taken away, say) only follows from it.
  if (failure_ == 0 && state_ == kStateGoing) failure_ = code;
}

bool DfuThread::check(int32_t sendResult) {
  // Silence is no answer: a request the amplifier did not answer, or that
  // could not go out, leaves the image unaccepted, whatever the channel
  // called it. The section failed.
  if (sendResult != kReplyReceived) {
    if (going()) coreWarning("Firmware update: a bootloader request was not answered or not sent (%d)", sendResult);
    fail(Gearbay::Host::kResultUpdateFailed);
  } else if (!transport_.hasListener(this)) {
    // A later job on the device hears the answers now: this one cannot tell
    // a refusal from success, so it stops rather than go on blind.
    if (going()) coreWarning("Firmware update: another job took the amplifier's answers");
    fail(Gearbay::Host::kResultUpdateFailed);
  }
  return going();
}

void DfuThread::beginSteps(int32_t count) {
  std::lock_guard guard(lock_);
  remainingSteps_ = stepCount_ = count;
  stepProgress_ = 0;
}

void DfuThread::endStep() {
  std::lock_guard guard(lock_);
  remainingSteps_ -= 1;
  stepProgress_ = 0;
}

bool DfuThread::sendPackets(const std::vector<uint8_t>& buffer, uint32_t& crc) {
  const size_t packets = buffer.size() / kPacketBytes;
  for (size_t i = 0; i < packets; ++i) {
    // A packet of the image that cannot be written or is not answered within
    // its wait means the amplifier went away or stopped answering in the
    // middle of the image: the section ends here rather than send the rest
    // of the image into silence.
    if (!check(transport_.SendUpdateData(i, std::span(buffer.data() + i * kPacketBytes, kPacketBytes)))) return false;
    std::lock_guard guard(lock_);
    stepProgress_ = float(i + 1) / float(packets);
  }
  crc = imageCrc(buffer.data(), buffer.size(), crc);
  return going();
}

void DfuThread::sendApplication() {
  // Nothing to send is no firmware: the amplifier would be left with an
  // empty application, which it cannot start.
  if (size_ == 0) return fail(Gearbay::Host::kResultUpdateFailed);
  beginSteps(1);
  const std::vector<uint8_t> buffer = padded(image_, size_t(size_));
  if (!check(transport_.SendUpdateStart(settings_.applicationVersion, UpdateStart::APPLICATION, 0))) return;
  uint32_t crc = kCrcStart;
  if (!sendPackets(buffer, crc)) return;
  if (settings_.crcInLastPacket) {
    const std::array<uint8_t, kPacketBytes> trailer = crcTrailerPacket(crc);
    if (!check(transport_.SendUpdateData(buffer.size() / kPacketBytes, trailer))) return;
    if (!check(transport_.SendUpdateEnd(false, false, {}))) return;
  } else {
    if (!check(transport_.SendUpdateEnd(false, false, crcBigEndian(crc)))) return;
  }
  endStep();
}

void DfuThread::sendPresets() {
  // A bank the amplifier cannot be given is an error of the update: the user
  // would otherwise be told it succeeded with the presets left as they were.
  CoreZipArchive archive(image_, size_);
  if (!archive.open()) return fail(Gearbay::Host::kResultUpdateFailed);
  const int32_t count = settings_.presetCount;
  for (int32_t i = 0; i < count; ++i)
    if (!archive.contains(presetName(i))) return fail(Gearbay::Host::kResultUpdateFailed);
  beginSteps(count);
  uint32_t crc = kCrcStart;
  for (int32_t i = 0; i < count; ++i) {
    const CoreZipEntry* entry = archive.findEntry(presetName(i));
    std::unique_ptr<CoreStream> stream = entry ? archive.openEntryStream(*entry) : nullptr;
    if (!stream) return fail(Gearbay::Host::kResultUpdateFailed);
    std::vector<uint8_t> content(entry->uncompressedSize);
    if (!content.empty() && stream->read(content.data(), int32_t(content.size())) != int32_t(content.size()))
      return fail(Gearbay::Host::kResultUpdateFailed);
    const std::vector<uint8_t> buffer = padded(content.data(), content.size());
    if (!check(transport_.SendUpdateStart(settings_.applicationVersion, UpdateStart::PRESETS,
                                          kPresetSlotBase + uint32_t(i))))
      return;
    if (!sendPackets(buffer, crc)) return;
    const bool last = i == count - 1;
    const std::array<uint8_t, 4> crcBytes = crcBigEndian(crc);
    if (!check(transport_.SendUpdateEnd(last, false, last ? std::span<const uint8_t>(crcBytes)
                                                          : std::span<const uint8_t>())))
      return;
    endStep();
  }
}

void DfuThread::sendFootswitch() {
  const std::vector<uint8_t> buffer = padded(image_, size_t(size_));
  // Likewise an empty footswitch image: reporting success for it would tell
  // the user an update happened that never did.
  if (buffer.empty()) return fail(Gearbay::Host::kResultUpdateFailed);
  const size_t blocks = (buffer.size() - 1) / kFootswitchBlockBytes + 1;
  beginSteps(int32_t(blocks));
  uint32_t crc = kCrcStart;
  for (size_t i = 0; i < blocks; ++i) {
    if (!check(transport_.SendUpdateStart(settings_.footswitchVersion, UpdateStart::FOOTSWITCH,
                                          kFootswitchSlotBase + uint32_t(i))))
      return;
    const size_t from = i * kFootswitchBlockBytes;
    const std::vector<uint8_t> block(buffer.begin() + ptrdiff_t(from),
                                     buffer.begin() + ptrdiff_t(std::min(buffer.size(), from + kFootswitchBlockBytes)));
    if (!sendPackets(block, crc)) return;
    const bool last = i == blocks - 1;
    const std::array<uint8_t, 4> crcBytes = crcBigEndian(crc);
    if (!check(transport_.SendUpdateEnd(false, last, last ? std::span<const uint8_t>(crcBytes)
                                                          : std::span<const uint8_t>())))
      return;
    endStep();
  }
}

}  // namespace bootloader
