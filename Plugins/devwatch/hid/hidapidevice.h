// One open HID device: owns its hidapi handle and closes it when destroyed.
#pragma once

#include <mutex>

#include "hidservice/usbhidinterfaces.h"

typedef struct hid_device_ hid_device;

namespace DevWatch {

class HidApiDevice final : public UsbHidDeviceInterface {
 public:
  explicit HidApiDevice(hid_device* handle) : handle_(handle) {}
  ~HidApiDevice();
  HidApiDevice(const HidApiDevice&) = delete;
  HidApiDevice& operator=(const HidApiDevice&) = delete;

  // Texts come from hidapi's record of the open device; without one the
  // buffer stays as it was and the ids answer 0.
  void getManufacturer(HidTextBuffer* text) override;
  void getProduct(HidTextBuffer* text) override;
  void getSerialNumber(HidTextBuffer* text) override;
  int32_t getVendorId() override;
  int32_t getProductId() override;
  int32_t write(const uint8_t* data, int32_t length) override;
  // -1 once the device is closed, also for a read that was waiting then.
  int32_t read(uint8_t* buffer, int32_t length, int32_t timeout) override;

  // The manager's close: an update may be reading on its own thread while
  // the host closes, so the handle and this object stay until the last read
  // under way has returned, and its last step frees them.
  void close();

 private:
  hid_device* handle_;
  std::mutex readMutex_;
  int readsUnderWay_ = 0;
  bool closed_ = false;
};

}  // namespace DevWatch
