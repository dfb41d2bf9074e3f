#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "core/runtime/corecriticalsection.h"
#include "core/runtime/coreevent.h"
#include "families/bootloader/messages/bootloadermessages.h"
#include "families/bootloader/transport/framecodec.h"
#include "families/interfaces/devicechannel.h"
#include "hostinterfaces/resultcodes.h"

namespace bootloader {

// What a send answers. Gearbay::Host::kResultDeviceIoFailed when the device
// did not take the request, lost its channel, or never answered within the
// wait: silence is never taken for an answer.
constexpr int32_t kReplyReceived = 0;
// A request too long for one frame of a synchronous send.
constexpr int32_t kRequestTooLong = 106;

enum class TransportState : int32_t { NoChannel = 0, Connecting = 1, Connected = 2, Lost = 3 };

// Receives every message the device sends.
class BootloaderMessageListener {
public:
  virtual void onBootloaderMessage(const BootloaderMessage& message) = 0;

protected:
  ~BootloaderMessageListener() = default;
};

struct ReplyWait;

// A request waiting to be sent or answered.
struct BootloaderRequest {
  BootloaderMessage message;
  // Whether a received message answers this request.
  BootloaderMessage::TypeCase answeredBy = BootloaderMessage::TYPE_NOT_SET;
  int32_t timeoutMillis = 0;
  int32_t retries = 0;
  // When it may be sent; once in flight, when it was last sent.
  int64_t dueMillis = 0;
  // The caller waiting for the answer, if any.
  std::shared_ptr<ReplyWait> waiter;
};

// Carries bootloader messages over a device channel in frames, matches replies
// to requests and resends them. It has no thread: time-outs and resends
// advance in Step, which the device runs on every poll of its family. Other
// threads may queue requests and wait for their replies meanwhile.
//
// The owner keeps the transport alive until no thread waits in it any more.
class BootloaderTransport final : public FrameReceiver {
public:
  using SameKind = bool (*)(const BootloaderMessage&, const BootloaderMessage&);

  BootloaderTransport();
  ~BootloaderTransport();
  BootloaderTransport(const BootloaderTransport&) = delete;
  BootloaderTransport& operator=(const BootloaderTransport&) = delete;

  // How to tell that a new request replaces the one in flight.
  void setSameKind(SameKind sameKind);
  // Replacing or clearing the listener waits until a call to the previous one
  // has returned, so its owner may go once this returns.
  void setListener(BootloaderMessageListener* listener);
  // Clears the listener only while it is still this one: a later owner of
  // the slot keeps it. Waits for a running call as setListener does.
  void removeListener(BootloaderMessageListener* listener);
  // Whether this listener still hears what the device sends.
  bool hasListener(const BootloaderMessageListener* listener);

  // The channel of the device's adapter, or null when the adapter goes: then
  // every request is dropped and its waiter told.
  void SetAdapter(DeviceChannel* channel);
  // Start talking to the device (after queueing its DeviceDetect).
  void setConnecting();
  TransportState state();

  void Step();

  void QueueDeviceDetect();
  // These two queue their request and wait for its UpdateStatus: 0 when one
  // came, else Gearbay::Host::kResultDeviceIoFailed (write failed, channel lost, replaced by a newer
  // request or no answer within the wait). The status itself goes to the
  // listener.
  int32_t SendUpdateStart(const Version& version, UpdateStart::DeviceId deviceId, uint32_t slotNum);
  int32_t SendUpdateEnd(bool lastPreset, bool lastFtswImagePacket, std::span<const uint8_t> crc);
  // Sends at once and waits for the device's reply report within the
  // channel's wait: 0 when it held an UpdateStatus, which the listener has
  // heard by then; Gearbay::Host::kResultDeviceIoFailed when the write or the read failed or no
  // UpdateStatus came; kRequestTooLong. What the device sent before the
  // packet went out reaches the listener first and answers nothing.
  // Waits while another thread's exchange runs, never on the transport's
  // lock: the host's step goes on meanwhile.
  int32_t SendUpdateData(uint64_t packetNumber, std::span<const uint8_t> payload);

  void onFrame(const uint8_t* bytes, size_t length) override;

private:
  // Hands a frame on; the type of the message it completed, if any. Only a
  // frame read after the request in flight went out may answer it.
  BootloaderMessage::TypeCase receive(const uint8_t* bytes, size_t length, bool mayAnswer);
  void step(std::vector<std::vector<uint8_t>>& earlier);
  DeviceChannel* currentChannel();
  using RequestList = std::list<std::unique_ptr<BootloaderRequest>>;
  struct Guard;

  std::shared_ptr<ReplyWait> queue(BootloaderMessage message, BootloaderMessage::TypeCase answeredBy,
                                   int32_t timeoutMillis, bool awaited);
  int32_t awaitReply(const std::shared_ptr<ReplyWait>& waiter, int64_t since);
  // 0, the channel's failure, or DeviceChannel::kBusy with nothing sent.
  int32_t sendInChunks(const BootloaderMessage& message, std::vector<std::vector<uint8_t>>* earlier);
  void finish(std::unique_ptr<BootloaderRequest> request, int32_t result);
  void flush();
  void deliver(const BootloaderMessage& message);

  // Held by a synchronous exchange for as long as it uses the channel, and
  // by SetAdapter, so that the channel outlives every exchange with it. Taken
  // before lock_, never while holding it, and never held while the listener
  // is called.
  std::mutex exchangeLock_;
  CoreCriticalSection lock_;
  TransportState state_ = TransportState::NoChannel;
  SameKind sameKind_ = nullptr;
  DeviceChannel* channel_ = nullptr;
  FrameAssembler assembler_;
  RequestList queue_;
  std::unique_ptr<BootloaderRequest> inFlight_;
  CoreEvent event_;

  // Held around each listener call, never with lock_ taken for it.
  std::recursive_mutex listenerLock_;
  BootloaderMessageListener* listener_ = nullptr;
};

}  // namespace bootloader
