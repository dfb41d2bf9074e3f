// One open HID device: owns its hidapi handle and closes it when destroyed.
#pragma once

#include <mutex>

#include "devwatch/hid/hidreportdescriptor.h"
#include "hidservice/usbhidinterfaces.h"

typedef struct hid_device_ hid_device;

namespace DevWatch {

class HidApiDevice final : public UsbHidDeviceInterface {
 public:
  // outputReports: what the device declares, which a write is padded to.
  explicit HidApiDevice(hid_device* handle, OutputReportSizes outputReports = {})
      : handle_(handle), outputReports_(outputReports) {}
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
  // A report shorter than the device's output report of its id goes out
  // padded with zeros to that length, which hid_write then answers: hidraw
  // passes on what it is given, and a device with fixed reports may refuse
  // a short one. Without a declared length the report goes as it is.
  int32_t write(const uint8_t* data, int32_t length) override;
  // Both answer -1 once the device is closed, also for a call that was
  // under way then.
  int32_t read(uint8_t* buffer, int32_t length, int32_t timeout) override;

  // The manager's close: an update may be reading or writing on its own
  // thread while the host closes, so the handle and this object stay until
  // the last call under way has returned, and its last step frees them.
  void close();

 private:
  hid_device* handle_;
  OutputReportSizes outputReports_;
  // A read or write counts from before it reaches hidapi until it has left.
  bool enterCall();
  int32_t leaveCall(int32_t result);

  std::mutex callMutex_;
  int callsUnderWay_ = 0;
  bool closed_ = false;
};

}  // namespace DevWatch
