#include "devicenotices.h"

#include <usbaudio/driverrecords.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "audioclassdescriptors.h"

namespace usbaudio {

namespace {

uint32_t categoryOf(uint32_t kind) {
  switch (kind) {
    case kDriverNotifySampleRate:
      return kDriverNotifyCategorySampleRate;
    case kDriverNotifyParameters:
      return kDriverNotifyCategoryParameters;
    default:
      return kDriverNotifyCategoryState;
  }
}

// What one thread is doing with notices: the notices whose callback it is
// running and how deep, and on a reading thread the owners closed from its
// callbacks, let go once it has left its loop (they hold the loop's own
// object). Kept in a table by thread rather than in thread-local storage:
// this library is loaded and unloaded while the program runs, and an
// unloaded library's thread-local storage stays behind in every thread.
struct ThreadNotices {
  const DeviceNotices* callingFor = nullptr;
  int callDepth = 0;
  bool reading = false;
  std::vector<std::shared_ptr<void>> keptWhileReading;
};

std::mutex threadsLock;
std::map<std::thread::id, ThreadNotices> threads;

// This thread's entry, made when missing. Only its own thread touches an
// entry's fields, and a map's entries stay where they are while others come
// and go, so the fields are used without the table's lock.
ThreadNotices& thisThread() {
  std::lock_guard guard(threadsLock);
  return threads[std::this_thread::get_id()];
}

// How deep this thread runs callbacks of `notices` (0 when it runs none).
int ownCallsOf(const DeviceNotices* notices) {
  std::lock_guard guard(threadsLock);
  const auto found = threads.find(std::this_thread::get_id());
  return found != threads.end() && found->second.callingFor == notices ? found->second.callDepth : 0;
}

// Takes the owners this thread keeps, and forgets the thread when it has
// nothing more going on. The caller lets the owners go after, outside the
// table's lock: one of them may end a notices object.
std::vector<std::shared_ptr<void>> takeKept(bool readingEnds) {
  std::lock_guard guard(threadsLock);
  const auto found = threads.find(std::this_thread::get_id());
  if (found == threads.end()) {
    return {};
  }
  std::vector<std::shared_ptr<void>> kept = std::move(found->second.keptWhileReading);
  found->second.keptWhileReading.clear();
  if (readingEnds) {
    found->second.reading = false;
  }
  if (!found->second.reading && found->second.callingFor == nullptr) {
    threads.erase(found);
  }
  return kept;
}

}  // namespace

void DeviceNotices::keepWhileReading(std::shared_ptr<void> owner) {
  ThreadNotices& thread = thisThread();
  if (thread.reading) {
    thread.keptWhileReading.push_back(std::move(owner));
  } else {
    takeKept(false);
  }
}

DeviceNotices::DeviceNotices(std::shared_ptr<usbkit::UsbDeviceInterface> device) : device_(std::move(device)) {}

DeviceNotices::~DeviceNotices() { stop(); }

TUsbAudioStatus DeviceNotices::registerFor(const AudioFunction& function, uint32_t categories,
                                           TUsbAudioNotifyCallback callback, void* context) {
  std::lock_guard registering(registerLock_);
  if (categories == 0) {
    stopReading();
    std::unique_lock guard(lock_);
    callback_ = nullptr;
    context_ = nullptr;
    categories_ = 0;
    queued_.clear();
    // A call of this thread's own, further out, ends after this returns.
    const int ownCalls = ownCallsOf(this);
    callsEnded_.wait(guard, [&] { return callsRunning_ <= ownCalls; });
    return TUSBAUDIO_STATUS_SUCCESS;
  }
  {
    std::lock_guard guard(lock_);
    callback_ = callback;
    context_ = context;
    categories_ = categories;
  }
  // A reading ended from its own callback is over once the thread is back.
  if (reader_.joinable() && stopping_ && reader_.get_id() != std::this_thread::get_id()) {
    stopReading();
  }
  if (!isReading()) {
    startReading(function);
  }
  return TUSBAUDIO_STATUS_SUCCESS;
}

void DeviceNotices::startReading(const AudioFunction& function) {
  if (function.interruptEndpoint == 0 || function.interruptPacketSize == 0) {
    return;
  }
  usbkit::UsbInterfaceInterface* opened = nullptr;
  if (device_->openInterface(function.controlInterface, &opened) != usbkit::kOk) {
    return;
  }
  // Where the system's audio driver holds the function it reads the
  // endpoint itself: the notices then come from this library's own changes.
  usbkit::UsbTransferInterface* transfer = nullptr;
  if (opened->claimIfFree() != usbkit::kOk ||
      opened->createTransfer(function.interruptEndpoint, &transfer) != usbkit::kOk) {
    opened->release();
    return;
  }
  interface_ = opened;
  transfer_ = transfer;
  endpoint_ = function.interruptEndpoint;
  stopping_ = false;
  stoppedByReader_ = false;
  readerDone_ = false;
  reader_ = std::thread(&DeviceNotices::readInterrupts, this, std::make_shared<AudioFunction>(function),
                        uint32_t{function.interruptPacketSize});
}

void DeviceNotices::stop() {
  std::lock_guard registering(registerLock_);
  stopReading();
}

void DeviceNotices::stopReading() {
  if (!reader_.joinable()) {
    return;
  }
  {
    std::lock_guard submitting(submitLock_);
    stopping_ = true;
  }
  if (reader_.get_id() == std::this_thread::get_id()) {
    // Called from the reader's own callback: it ends its loop on return,
    // gives the interface back itself and the next stop joins it; or, its
    // loop over, it is letting its owner go.
    if (!readerDone_) {
      stoppedByReader_ = true;
      return;
    }
    reader_.detach();
  } else {
    // Ends the reader's wait on its transfer, unless it has left already.
    if (!stoppedByReader_) {
      interface_->abortPipe(endpoint_);
    }
    reader_.join();
  }
  releaseInterface();
}

void DeviceNotices::releaseInterface() {
  if (transfer_ != nullptr) {
    transfer_->release();
    transfer_ = nullptr;
  }
  if (interface_ != nullptr) {
    interface_->release();
    interface_ = nullptr;
  }
}

void DeviceNotices::readInterrupts(std::shared_ptr<AudioFunction> function, uint32_t packetSize) {
  thisThread().reading = true;
  readLoop(*function, packetSize);
  if (stoppedByReader_) {
    releaseInterface();
  }
  readerDone_ = true;
  // May end this object: nothing of it is touched after.
  takeKept(true).clear();
}

void DeviceNotices::readLoop(const AudioFunction& function, uint32_t packetSize) {
  std::vector<uint8_t> buffer(std::max<uint32_t>(packetSize, InterruptMessage::kSize));
  int failuresInARow = 0;
  for (;;) {
    usbkit::Status status = usbkit::kOk;
    {
      // A read submitted once the stop has aborted the endpoint would wait
      // for ever: the stop is seen before each read starts.
      std::lock_guard submitting(submitLock_);
      if (stopping_) {
        break;
      }
      status = transfer_->submit(buffer.data(), static_cast<uint32_t>(buffer.size()), 0);
    }
    if (status == usbkit::kOk) {
      status = transfer_->wait();
    }
    if (stopping_) {
      break;
    }
    if (status != usbkit::kOk) {
      // A gone device, or an endpoint that keeps failing, has nothing more
      // to tell; one halt is cleared and reading goes on.
      if (status == usbkit::kDeviceGone || ++failuresInARow > 1 ||
          interface_->resetPipe(endpoint_) != usbkit::kOk) {
        break;
      }
      continue;
    }
    failuresInARow = 0;
    const uint32_t length = std::min<uint32_t>(transfer_->transferredLength(), static_cast<uint32_t>(buffer.size()));
    for (const InterruptMessage& message : parseInterruptMessages(buffer.data(), length)) {
      queue(function, message);
    }
    // Handles a callback closed go now, unless this reading was ended with
    // them: then one of them may hold this very object.
    if (!stopping_) {
      takeKept(false).clear();
    }
  }
}

void DeviceNotices::raise(const AudioFunction& function, const InterruptMessage& message) { queue(function, message); }

void DeviceNotices::queue(const AudioFunction& function, const InterruptMessage& message) {
  TUsbAudioNotifyCallback callback = nullptr;
  void* context = nullptr;
  {
    std::lock_guard guard(lock_);
    bool queued = false;
    for (uint32_t kind : noticeKindsOf(function, message)) {
      if ((categories_ & categoryOf(kind)) == 0) {
        continue;
      }
      if (queued_.size() == kMostQueued) {
        queued_.pop_front();
      }
      queued_.push_back({kind, message.bytes()});
      queued = true;
    }
    if (!queued || callback_ == nullptr) {
      return;
    }
    callback = callback_;
    context = context_;
    ++callsRunning_;
  }
  // Outside the queue's lock: the callback may read the notices at once.
  ThreadNotices& thread = thisThread();
  const DeviceNotices* outer = std::exchange(thread.callingFor, this);
  const int outerDepth = std::exchange(thread.callDepth, outer == this ? thread.callDepth + 1 : 1);
  callback(context);
  thread.callingFor = outer;
  thread.callDepth = outerDepth;
  if (outer == nullptr && !thread.reading) {
    // A thread that is not reading keeps no owners: only its entry goes.
    takeKept(false);
  }
  {
    std::lock_guard guard(lock_);
    --callsRunning_;
  }
  callsEnded_.notify_all();
}

TUsbAudioStatus DeviceNotices::read(uint32_t* kind, void* data, uint32_t capacity, uint32_t* bytesReturned) {
  if (kind == nullptr || (data == nullptr && capacity != 0)) {
    return TUSBAUDIO_STATUS_INVALID_PARAMETER;
  }
  std::lock_guard guard(lock_);
  if (queued_.empty()) {
    return TUSBAUDIO_STATUS_NOT_AVAILABLE;
  }
  const Notice& oldest = queued_.front();
  if (capacity < oldest.message.size()) {
    return TUSBAUDIO_STATUS_BUFFER_TOO_SMALL;
  }
  *kind = oldest.kind;
  std::memcpy(data, oldest.message.data(), oldest.message.size());
  if (bytesReturned != nullptr) {
    *bytesReturned = static_cast<uint32_t>(oldest.message.size());
  }
  queued_.pop_front();
  return TUSBAUDIO_STATUS_SUCCESS;
}

}  // namespace usbaudio
