#include "usbtransfer.h"

#include <limits>
#include <utility>
#include <vector>

#include "kittrace.h"
#include "statusmap.h"

namespace usbkit {

void TransferRegistry::add(UsbTransfer* transfer) {
  std::lock_guard lock(mutex_);
  transfers_.insert(transfer);
}

void TransferRegistry::remove(UsbTransfer* transfer) {
  std::lock_guard lock(mutex_);
  transfers_.erase(transfer);
}

void TransferRegistry::abort(uint8_t endpointAddress, bool all) {
  // Held throughout, so that no transfer of the list is freed while it is
  // waited for; completions never take this lock.
  std::lock_guard lock(mutex_);
  std::vector<std::pair<UsbTransfer*, uint64_t>> cancelled;
  for (UsbTransfer* transfer : transfers_) {
    uint64_t submission = 0;
    if ((all || transfer->endpointAddress() == endpointAddress) && transfer->cancelPending(&submission)) {
      cancelled.emplace_back(transfer, submission);
    }
  }
  // Only what was pending now: an owner may submit its transfer again the
  // moment it completes, and that new read is not this abort's to wait for.
  for (const auto& [transfer, submission] : cancelled) {
    transfer->waitForSubmission(submission);
  }
}

UsbTransfer::UsbTransfer(std::shared_ptr<DeviceHandle> device, std::shared_ptr<TransferRegistry> registry,
                         uint8_t endpointAddress, libusb_transfer* transfer)
    : device_(std::move(device)),
      registry_(std::move(registry)),
      endpointAddress_(endpointAddress),
      transfer_(transfer) {
  registry_->add(this);
}

UsbTransfer::~UsbTransfer() {
  registry_->remove(this);
  cancel();
  wait();
  libusb_free_transfer(transfer_);
}

Status UsbTransfer::create(std::shared_ptr<DeviceHandle> device, std::shared_ptr<TransferRegistry> registry,
                           uint8_t endpointAddress, UsbTransfer** transfer) {
  libusb_transfer* raw = libusb_alloc_transfer(0);
  if (raw == nullptr) {
    return kNoMemory;
  }
  *transfer = new UsbTransfer(std::move(device), std::move(registry), endpointAddress, raw);
  return kOk;
}

void UsbTransfer::release() { delete this; }

Status UsbTransfer::submit(uint8_t* buffer, uint32_t length, uint32_t timeoutMs) {
  if (length > static_cast<uint32_t>(std::numeric_limits<int>::max()) || (buffer == nullptr && length != 0)) {
    return kInvalidLength;
  }
  {
    std::lock_guard lock(mutex_);
    if (pending_) {
      return kInUse;
    }
    libusb_fill_bulk_transfer(transfer_, device_->handle(), endpointAddress_, buffer, static_cast<int>(length),
                              &UsbTransfer::completed, this, timeoutMs);
    pending_ = true;
    ++submission_;
    submitting_ = true;
    cancelRequested_ = false;
  }
  // libusb is never called under the transfer's lock: its completion, which
  // takes that lock, may be running on the event thread at the same time.
  const int result = libusb_submit_transfer(transfer_);
  if (result == LIBUSB_SUCCESS) {
    bool cancel = false;
    {
      std::lock_guard lock(mutex_);
      submitting_ = false;
      cancel = cancelRequested_;
    }
    if (cancel) {
      // An abort waits for this transfer: it must end rather than run on.
      libusb_cancel_transfer(transfer_);
    }
    return kOk;
  }
  const Status status = statusFromLibusbError(result);
  {
    std::lock_guard lock(mutex_);
    submitting_ = false;
    pending_ = false;
    status_ = status;
    transferred_ = 0;
    completedCondition_.notify_all();
  }
  kitTrace(kTraceError, "usbkit::UsbTransfer::submit", "endpoint {:#04x}: {}", endpointAddress_,
           libusb_error_name(result));
  return status;
}

void LIBUSB_CALL UsbTransfer::completed(libusb_transfer* transfer) {
  auto* self = static_cast<UsbTransfer*>(transfer->user_data);
  std::lock_guard lock(self->mutex_);
  self->status_ = statusFromTransferStatus(transfer->status);
  self->transferred_ = transfer->actual_length > 0 ? static_cast<uint32_t>(transfer->actual_length) : 0;
  self->pending_ = false;
  self->completedCondition_.notify_all();
}

Status UsbTransfer::wait() {
  std::unique_lock lock(mutex_);
  completedCondition_.wait(lock, [this] { return !pending_; });
  return status_;
}

bool UsbTransfer::isPending() {
  std::lock_guard lock(mutex_);
  return pending_;
}

Status UsbTransfer::completionStatus() {
  std::lock_guard lock(mutex_);
  return status_;
}

uint32_t UsbTransfer::transferredLength() {
  std::lock_guard lock(mutex_);
  return transferred_;
}

void UsbTransfer::cancel() {
  uint64_t submission = 0;
  cancelPending(&submission);
}

bool UsbTransfer::cancelPending(uint64_t* submission) {
  {
    std::lock_guard lock(mutex_);
    if (!pending_) {
      return false;
    }
    *submission = submission_;
    if (submitting_) {
      // libusb does not have it yet; submit() cancels it once it has.
      cancelRequested_ = true;
      return true;
    }
  }
  // A transfer that completes meanwhile answers NOT_FOUND: nothing to do.
  // Should the owner have submitted it again by now, the new read ends
  // early, as one racing an abort may.
  libusb_cancel_transfer(transfer_);
  return true;
}

void UsbTransfer::waitForSubmission(uint64_t submission) {
  std::unique_lock lock(mutex_);
  completedCondition_.wait(lock, [this, submission] { return !pending_ || submission_ != submission; });
}

}  // namespace usbkit
