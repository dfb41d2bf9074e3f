#pragma once

#include <libusb.h>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>

#include "devicehandle.h"
#include "usbkit/interfaces.h"

namespace usbkit {

class UsbTransfer;

// The transfers of one interface, so that an abort reaches every pending one
// of an endpoint. Shared by the interface and its transfers.
class TransferRegistry {
 public:
  void add(UsbTransfer* transfer);
  void remove(UsbTransfer* transfer);
  // Cancels every pending transfer of the endpoint (every endpoint for 0xFF
  // with `all`) and waits until each has completed.
  void abort(uint8_t endpointAddress, bool all);

 private:
  std::mutex mutex_;
  std::set<UsbTransfer*> transfers_;
};

class UsbTransfer final : public UsbTransferInterface {
 public:
  UsbTransfer(std::shared_ptr<DeviceHandle> device, std::shared_ptr<TransferRegistry> registry,
              uint8_t endpointAddress, libusb_transfer* transfer);
  ~UsbTransfer();

  static Status create(std::shared_ptr<DeviceHandle> device, std::shared_ptr<TransferRegistry> registry,
                       uint8_t endpointAddress, UsbTransfer** transfer);

  void release() override;
  Status submit(uint8_t* buffer, uint32_t length, uint32_t timeoutMs) override;
  Status wait() override;
  bool isPending() override;
  Status completionStatus() override;
  uint32_t transferredLength() override;
  uint8_t endpointAddress() override { return endpointAddress_; }

  // Asks the bus to end the transfer now; it completes with kAborted.
  void cancel();
  // As cancel(), for an abort: true when a submission was pending, whose
  // number goes to *submission for waitForSubmission().
  bool cancelPending(uint64_t* submission);
  // Waits until that submission has completed; a later one of the same
  // object (the owner reusing it meanwhile) is not waited for.
  void waitForSubmission(uint64_t submission);

 private:
  static void LIBUSB_CALL completed(libusb_transfer* transfer);

  std::shared_ptr<DeviceHandle> device_;
  std::shared_ptr<TransferRegistry> registry_;
  const uint8_t endpointAddress_;
  libusb_transfer* transfer_;
  std::mutex mutex_;
  std::condition_variable completedCondition_;
  bool pending_ = false;
  // Between marking the transfer pending and libusb taking it: a cancel then
  // is left for submit() to pass on, since libusb would not find it yet.
  bool submitting_ = false;
  bool cancelRequested_ = false;
  uint64_t submission_ = 0;
  Status status_ = kOk;
  uint32_t transferred_ = 0;
};

}  // namespace usbkit
