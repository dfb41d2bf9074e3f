#include "families/bootloader/transport/bootloadertransport.h"

#include <algorithm>
#include <optional>
#include <string>

#include "core/runtime/coretime.h"
#include "families/bootloader/bootloaderwire.h"

namespace bootloader {

// The outcome a waiting caller reads; written under the transport's lock.
struct ReplyWait {
  bool done = false;
  int32_t result = Gearbay::Host::kResultDeviceIoFailed;
};

struct BootloaderTransport::Guard {
  explicit Guard(CoreCriticalSection& section) : section_(section) { section_.enter(); }
  ~Guard() { section_.leave(); }
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;
  CoreCriticalSection& section_;
};

namespace {
// A waiting caller looks at its clock this often, so that a clock the tests
// move on ends its wait without a real wait as long.
constexpr uint32_t kWaitSliceMs = 5;
}  // namespace

BootloaderTransport::BootloaderTransport() = default;

BootloaderTransport::~BootloaderTransport() {
  Guard guard(lock_);
  flush();
}

void BootloaderTransport::setSameKind(SameKind sameKind) {
  Guard guard(lock_);
  sameKind_ = sameKind;
}

void BootloaderTransport::setListener(BootloaderMessageListener* listener) {
  std::lock_guard listenerGuard(listenerLock_);
  listener_ = listener;
}

void BootloaderTransport::removeListener(BootloaderMessageListener* listener) {
  std::lock_guard listenerGuard(listenerLock_);
  if (listener_ == listener) listener_ = nullptr;
}

bool BootloaderTransport::hasListener(const BootloaderMessageListener* listener) {
  std::lock_guard listenerGuard(listenerLock_);
  return listener_ == listener;
}

void BootloaderTransport::SetAdapter(DeviceChannel* channel) {
  // The adapter that owns the channel may go once this returns: wait for an
  // exchange that still uses it (at most the channel's reply wait).
  std::lock_guard exchange(exchangeLock_);
  Guard guard(lock_);
  if (channel) {
    if (channel != channel_) {
      channel_ = channel;
      channel_->SetReceiver(this);
    }
    return;
  }
  if (!channel_) return;
  flush();
  state_ = TransportState::NoChannel;
  channel_->ClearReceiver();
  channel_ = nullptr;
}

void BootloaderTransport::setConnecting() {
  Guard guard(lock_);
  state_ = TransportState::Connecting;
}

TransportState BootloaderTransport::state() {
  Guard guard(lock_);
  return state_;
}

void BootloaderTransport::Step() {
  std::vector<std::vector<uint8_t>> earlier;
  {
    Guard guard(lock_);
    step(earlier);
  }
  for (const std::vector<uint8_t>& report : earlier) receive(report.data(), report.size(), false);
}

void BootloaderTransport::step(std::vector<std::vector<uint8_t>>& earlier) {
  if (!channel_) return;
  const int64_t now = currentTimeMs();
  if (state_ != TransportState::Connecting && state_ != TransportState::Connected) return;
  if (state_ == TransportState::Connecting && queue_.empty() && !inFlight_) state_ = TransportState::Connected;

  if (!inFlight_ && !queue_.empty() && queue_.front()->dueMillis < now) {
    // What the device sent before this request cannot be its answer: a
    // leftover or repeated reply to an earlier packet, say, must not pass for
    // the acceptance of an UpdateEnd the device goes on to refuse. The channel
    // reads all of it in the same hold of the device as the write.
    const bool awaited = queue_.front()->answeredBy != BootloaderMessage::TYPE_NOT_SET;
    const int32_t written = sendInChunks(queue_.front()->message, awaited ? &earlier : nullptr);
    // The device is in another thread's exchange: the request goes at a later
    // step rather than this one waiting for it.
    if (written == DeviceChannel::kBusy) return;
    std::unique_ptr<BootloaderRequest> request = std::move(queue_.front());
    queue_.pop_front();
    if (written != 0) {
      finish(std::move(request), written);
    } else if (awaited) {
      inFlight_ = std::move(request);
    }
  }

  if (inFlight_ && now - inFlight_->dueMillis > inFlight_->timeoutMillis) {
    if (inFlight_->retries > 0) {
      // An answer to an earlier sending of the same request still counts.
      const int32_t written = sendInChunks(inFlight_->message, nullptr);
      if (written == DeviceChannel::kBusy) return;
      --inFlight_->retries;
      inFlight_->dueMillis = now;
      if (written != 0) finish(std::move(inFlight_), written);
    } else {
      flush();
    }
  }
}

void BootloaderTransport::QueueDeviceDetect() {
  BootloaderMessage message;
  message.mutable_devicedetect()->set_detect(true);
  queue(std::move(message), BootloaderMessage::kDeviceDetectResponse, wire::kDeviceDetectTimeoutMs, false);
}

int32_t BootloaderTransport::SendUpdateStart(const Version& version, UpdateStart::DeviceId deviceId,
                                             uint32_t slotNum) {
  BootloaderMessage message;
  UpdateStart* start = message.mutable_updatestart();
  *start->mutable_version() = version;
  start->set_deviceid(deviceId);
  start->set_slotnum(slotNum);
  const int64_t since = currentTimeMs();
  return awaitReply(
      queue(std::move(message), BootloaderMessage::kUpdateStatus, wire::kUpdateReplyTimeoutMs, true), since);
}

int32_t BootloaderTransport::SendUpdateEnd(bool lastPreset, bool lastFtswImagePacket, std::span<const uint8_t> crc) {
  BootloaderMessage message;
  UpdateEnd* end = message.mutable_updateend();
  end->set_end(true);
  end->set_lastpreset(lastPreset);
  end->set_lastftswimagepacket(lastFtswImagePacket);
  if (!crc.empty()) end->set_crc(std::string(crc.begin(), crc.end()));
  end->set_ftswversion("");
  const int64_t since = currentTimeMs();
  return awaitReply(
      queue(std::move(message), BootloaderMessage::kUpdateStatus, wire::kUpdateReplyTimeoutMs, true), since);
}

int32_t BootloaderTransport::SendUpdateData(uint64_t packetNumber, std::span<const uint8_t> payload) {
  BootloaderMessage message;
  UpdateData* data = message.mutable_updatedata();
  data->set_packetnumber(packetNumber);
  data->set_payload(std::string(payload.begin(), payload.end()));
  const std::string bytes = serialize(message);
  if (bytes.size() > wire::kFrameLayout.maxChunk) return kRequestTooLong;
  // The frame always fits one chunk: frameMessage gives exactly one.
  const std::vector<uint8_t> frame = frameMessage(bytes).front();

  // The transport's lock is not held while the device is waited for: the
  // host's step needs it on the main thread. The exchange lock keeps the
  // channel from going while it is used; the device's own lock serialises
  // the exchange with the host's reads and writes. What was read reaches the
  // listener only once the exchange lock is let go: a listener may end the
  // job from its call, and so wait for a thread that takes the adapter away.

  // Whatever waits unread was sent before this packet (a repeated or late
  // answer to an earlier one): it reaches the listener, and the answer to
  // this packet is the first report read after it went out.
  std::vector<std::vector<uint8_t>> earlier;
  {
    std::lock_guard exchange(exchangeLock_);
    DeviceChannel* channel = currentChannel();
    if (!channel) return Gearbay::Host::kResultDeviceIoFailed;
    earlier = channel->ReadPending(DeviceChannel::kMaxPendingReports);
  }
  for (const std::vector<uint8_t>& report : earlier) receive(report.data(), report.size(), false);
  if (earlier.size() >= DeviceChannel::kMaxPendingReports) return Gearbay::Host::kResultDeviceIoFailed;

  uint8_t reply[wire::kFrameLayout.maxChunk];
  size_t received = 0;
  {
    std::lock_guard exchange(exchangeLock_);
    // A listener told of what waited may have taken the channel away.
    DeviceChannel* channel = currentChannel();
    if (!channel) return Gearbay::Host::kResultDeviceIoFailed;
    const int32_t result = channel->WriteRead(reply, sizeof reply, frame.data(), frame.size(), &received);
    if (result != 0) return result;
  }
  // Silence, or a reply that is no status, leaves the packet unanswered.
  if (received == 0) return Gearbay::Host::kResultDeviceIoFailed;
  const BootloaderMessage::TypeCase answer = receive(reply, std::min(received, sizeof reply), false);
  return answer == BootloaderMessage::kUpdateStatus ? kReplyReceived : Gearbay::Host::kResultDeviceIoFailed;
}

DeviceChannel* BootloaderTransport::currentChannel() {
  Guard guard(lock_);
  return channel_;
}

void BootloaderTransport::onFrame(const uint8_t* bytes, size_t length) { receive(bytes, length, true); }

BootloaderMessage::TypeCase BootloaderTransport::receive(const uint8_t* bytes, size_t length, bool mayAnswer) {
  std::optional<BootloaderMessage> received;
  std::unique_ptr<BootloaderRequest> answered;
  {
    Guard guard(lock_);
    if (assembler_.add(bytes, length) != FrameAssembler::Outcome::Complete) return BootloaderMessage::TYPE_NOT_SET;
    const std::vector<uint8_t>& whole = assembler_.message();
    BootloaderMessage message;
    if (!parse(whole.data(), whole.size(), &message)) return BootloaderMessage::TYPE_NOT_SET;
    // Taken out of flight here: an answer counts once, for one request.
    if (mayAnswer && inFlight_ && inFlight_->answeredBy == message.type_case()) answered = std::move(inFlight_);
    received = std::move(message);
  }
  // Outside the lock: a listener may wait for a thread that needs the
  // transport. The listener hears the answer before its caller is released:
  // a caller that goes on at once must find what the answer said (a refused
  // update, say) already known.
  deliver(*received);
  if (answered) {
    Guard guard(lock_);
    finish(std::move(answered), kReplyReceived);
  }
  return received->type_case();
}

std::shared_ptr<ReplyWait> BootloaderTransport::queue(BootloaderMessage message,
                                                      BootloaderMessage::TypeCase answeredBy,
                                                      int32_t timeoutMillis, bool awaited) {
  auto request = std::make_unique<BootloaderRequest>();
  request->message = std::move(message);
  request->answeredBy = answeredBy;
  request->timeoutMillis = timeoutMillis;
  request->retries = wire::kRequestRetries;
  if (awaited) request->waiter = std::make_shared<ReplyWait>();
  std::shared_ptr<ReplyWait> waiter = request->waiter;

  Guard guard(lock_);
  const int64_t now = currentTimeMs();
  request->dueMillis = now;
  if (inFlight_ && sameKind_ && sameKind_(inFlight_->message, request->message))
    finish(std::move(inFlight_), Gearbay::Host::kResultDeviceIoFailed);
  auto later = std::find_if(queue_.begin(), queue_.end(), [now](const std::unique_ptr<BootloaderRequest>& queued) {
    return queued->dueMillis > now;
  });
  queue_.insert(later, std::move(request));
  return waiter;
}

int32_t BootloaderTransport::awaitReply(const std::shared_ptr<ReplyWait>& waiter, int64_t since) {
  const int64_t deadline = since + wire::kUpdateReplyTimeoutMs;
  for (;;) {
    {
      Guard guard(lock_);
      if (waiter->done) return waiter->result;
      if (currentTimeMs() >= deadline) {
        // Nobody waits for this answer any more: the request must not go out
        // again into whatever the caller does next.
        if (inFlight_ && inFlight_->waiter == waiter) inFlight_.reset();
        std::erase_if(queue_, [&waiter](const std::unique_ptr<BootloaderRequest>& queued) {
          return queued->waiter == waiter;
        });
        return Gearbay::Host::kResultDeviceIoFailed;
      }
    }
    event_.wait(kWaitSliceMs);
  }
}

int32_t BootloaderTransport::sendInChunks(const BootloaderMessage& message,
                                          std::vector<std::vector<uint8_t>>* earlier) {
  return channel_->SendFrames(frameMessage(serialize(message)), earlier);
}

void BootloaderTransport::finish(std::unique_ptr<BootloaderRequest> request, int32_t result) {
  if (request && request->waiter) {
    request->waiter->done = true;
    request->waiter->result = result;
  }
  event_.signal();
}

void BootloaderTransport::flush() {
  while (!queue_.empty()) {
    std::unique_ptr<BootloaderRequest> request = std::move(queue_.front());
    queue_.pop_front();
    if (request->waiter) finish(std::move(request), Gearbay::Host::kResultDeviceIoFailed);
  }
  if (inFlight_) finish(std::move(inFlight_), Gearbay::Host::kResultDeviceIoFailed);
  state_ = TransportState::Lost;
}

void BootloaderTransport::deliver(const BootloaderMessage& message) {
  std::lock_guard listenerGuard(listenerLock_);
  if (listener_) listener_->onBootloaderMessage(message);
}

}  // namespace bootloader
