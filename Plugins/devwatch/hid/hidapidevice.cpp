/*
 * Forwards text, id, read and write requests to one hidapi handle. Reads and writes pass through
 * enterCall and leaveCall, which count them under callMutex_ so that close may run on another
 * thread. Whichever of close and the last leaveCall finds the count at zero with closed_ set
 * deletes the object, and the destructor closes the handle. The getters are not counted, so they
 * must not overlap close.
 */
#include "devwatch/hid/hidapidevice.h"

#include <hidapi/hidapi.h>

#include <cstring>
#include <vector>

#include "devwatch/hid/hidtext.h"

namespace DevWatch {

HidApiDevice::~HidApiDevice() { hid_close(handle_); }

void HidApiDevice::getManufacturer(HidTextBuffer* text) {
  if (const hid_device_info* info = hid_get_device_info(handle_))
    writeToTextBuffer(info->manufacturer_string, text);
}

void HidApiDevice::getProduct(HidTextBuffer* text) {
  if (const hid_device_info* info = hid_get_device_info(handle_))
    writeToTextBuffer(info->product_string, text);
}

void HidApiDevice::getSerialNumber(HidTextBuffer* text) {
  if (const hid_device_info* info = hid_get_device_info(handle_))
    writeToTextBuffer(info->serial_number, text);
}

int32_t HidApiDevice::getVendorId() {
  const hid_device_info* info = hid_get_device_info(handle_);
  return info ? info->vendor_id : 0;
}

int32_t HidApiDevice::getProductId() {
  const hid_device_info* info = hid_get_device_info(handle_);
  return info ? info->product_id : 0;
}

int32_t HidApiDevice::write(const uint8_t* data, int32_t length) {
  if (length < 0 || (length > 0 && !data))
    return -1;
  if (length == 0)
    return 0;
  if (!enterCall())
    return -1;
  int32_t result;
  // The first byte is the report id. With 65 declared, 8 given bytes go out followed by 57 zeros,
  // and the answer is 65.
  const size_t declared = outputReports_.lengthOf(data[0]);
  if (declared > static_cast<size_t>(length)) {
    std::vector<uint8_t> report(declared, 0);
    std::memcpy(report.data(), data, static_cast<size_t>(length));
    result = hid_write(handle_, report.data(), report.size());
  } else {
    result = hid_write(handle_, data, static_cast<size_t>(length));
  }
  return leaveCall(result);
}

int32_t HidApiDevice::read(uint8_t* buffer, int32_t length, int32_t timeout) {
  if (length < 0 || (length > 0 && !buffer))
    return -1;
  if (!enterCall())
    return -1;
  return leaveCall(hid_read_timeout(handle_, buffer, static_cast<size_t>(length), timeout));
}

bool HidApiDevice::enterCall() {
  std::lock_guard lock(callMutex_);
  if (closed_)
    return false;
  ++callsUnderWay_;
  return true;
}

int32_t HidApiDevice::leaveCall(int32_t result) {
  bool last = false;
  {
    std::lock_guard lock(callMutex_);
    // Decided under the lock but carried out after it: the mutex is a member, so it must be
    // unlocked before the object goes.
    last = --callsUnderWay_ == 0 && closed_;
    if (closed_)
      result = -1;
  }
  if (last)
    delete this;
  return result;
}

void HidApiDevice::close() {
  {
    std::lock_guard lock(callMutex_);
    closed_ = true;
    // The last leaveCall sees closed_ and deletes instead. No member may be touched after either
    // delete.
    if (callsUnderWay_ > 0)
      return;
  }
  delete this;
}

}  // namespace DevWatch
