#include "devicenotices.h"

#include <usbaudio/driverrecords.h>

#include <algorithm>
#include <cstring>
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

}  // namespace

DeviceNotices::DeviceNotices(std::shared_ptr<usbkit::UsbDeviceInterface> device) : device_(std::move(device)) {}

DeviceNotices::~DeviceNotices() { stop(); }

TUsbAudioStatus DeviceNotices::registerFor(const AudioFunction& function, uint32_t categories,
                                           TUsbAudioNotifyCallback callback, void* context) {
  std::lock_guard registering(registerLock_);
  if (categories == 0) {
    stopReading();
    {
      std::lock_guard calling(callbackLock_);
      callback_ = nullptr;
      context_ = nullptr;
    }
    std::lock_guard guard(lock_);
    categories_ = 0;
    queued_.clear();
    return TUSBAUDIO_STATUS_SUCCESS;
  }
  {
    std::lock_guard calling(callbackLock_);
    callback_ = callback;
    context_ = context;
  }
  {
    std::lock_guard guard(lock_);
    categories_ = categories;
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
  // Ends the reader's wait on its transfer.
  interface_->abortPipe(endpoint_);
  reader_.join();
  transfer_->release();
  transfer_ = nullptr;
  interface_->release();
  interface_ = nullptr;
}

void DeviceNotices::readInterrupts(std::shared_ptr<AudioFunction> function, uint32_t packetSize) {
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
      queue(*function, message);
    }
  }
}

void DeviceNotices::raise(const AudioFunction& function, const InterruptMessage& message) { queue(function, message); }

void DeviceNotices::queue(const AudioFunction& function, const InterruptMessage& message) {
  bool queued = false;
  {
    std::lock_guard guard(lock_);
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
  }
  // Outside the queue's lock: the callback may read the notices at once.
  std::lock_guard calling(callbackLock_);
  if (queued && callback_ != nullptr) {
    callback_(context_);
  }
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
