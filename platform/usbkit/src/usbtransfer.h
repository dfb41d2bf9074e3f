#pragma once

#include <libusb.h>

#include <condition_variable>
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

 private:
  static void LIBUSB_CALL completed(libusb_transfer* transfer);

  std::shared_ptr<DeviceHandle> device_;
  std::shared_ptr<TransferRegistry> registry_;
  const uint8_t endpointAddress_;
  libusb_transfer* transfer_;
  std::mutex mutex_;
  std::condition_variable completedCondition_;
  bool pending_ = false;
  Status status_ = kOk;
  uint32_t transferred_ = 0;
};

}  // namespace usbkit
