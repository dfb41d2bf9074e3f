// The simulated DFU device driven as any libusb user drives one: plain
// control transfers on its DFU interface, checked against USB DFU 1.1's
// state table and the maker's request tables.
#include <gtest/gtest.h>
#include <libusb.h>

#include <chrono>
#include <thread>

#include "simbus/dfudevice.h"

namespace {

using namespace SimBus::Usb;
using Mode = DfuDevice::Mode;

constexpr unsigned timeoutMs = 1000;

class DfuDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset();
    ASSERT_EQ(libusb_init(&context_), 0);
  }
  void TearDown() override {
    close();
    libusb_exit(context_);
    reset();
  }

  void plugDevice(DfuDevice::Options options = {}) {
    interface_ = options.interfaceNumber;
    std::tie(usb_, dfu_) = DfuDevice::plugNew(std::move(options));
  }

  // Finds the device by product id, waiting for a re-enumeration to end.
  libusb_device* findDevice(uint16_t productId) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    do {
      libusb_device** list = nullptr;
      const ssize_t count = libusb_get_device_list(context_, &list);
      libusb_device* found = nullptr;
      for (ssize_t i = 0; i < count; ++i) {
        libusb_device_descriptor descriptor{};
        libusb_get_device_descriptor(list[i], &descriptor);
        if (descriptor.idProduct == productId)
          found = libusb_ref_device(list[i]);
      }
      libusb_free_device_list(list, 1);
      if (found)
        return found;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } while (std::chrono::steady_clock::now() < end);
    return nullptr;
  }

  void open(uint16_t productId) {
    close();
    libusb_device* device = findDevice(productId);
    ASSERT_NE(device, nullptr) << "no device " << std::hex << productId;
    ASSERT_EQ(libusb_open(device, &handle_), 0);
    libusb_unref_device(device);
    ASSERT_EQ(libusb_claim_interface(handle_, interface_), 0);
  }
  void close() {
    if (handle_)
      libusb_close(handle_);
    handle_ = nullptr;
  }

  int out(uint8_t request, uint16_t value = 0, Bytes data = {}, uint8_t requestType = 0x21) {
    return libusb_control_transfer(handle_, requestType, request, value, interface_, data.data(),
                                   static_cast<uint16_t>(data.size()), timeoutMs);
  }
  // An IN request: the bytes, or the libusb error as the only element's
  // negation is not representable, so the error comes back separately.
  struct InResult {
    int rc = 0;
    Bytes data;
  };
  InResult in(uint8_t request, uint16_t length, uint16_t value = 0, uint8_t requestType = 0xA1) {
    InResult result;
    result.data.resize(length);
    result.rc = libusb_control_transfer(handle_, requestType, request, value, interface_, result.data.data(), length,
                                        timeoutMs);
    result.data.resize(result.rc > 0 ? static_cast<size_t>(result.rc) : 0);
    return result;
  }
  // DFU_GETSTATUS: bState, or -1 with the test failed.
  int getStatus() {
    const InResult status = in(DfuRequest::getStatus, 6);
    EXPECT_EQ(status.rc, 6);
    return status.rc == 6 ? status.data[4] : -1;
  }
  int getState() {
    const InResult state = in(DfuRequest::getState, 1);
    EXPECT_EQ(state.rc, 1);
    return state.rc == 1 ? state.data[0] : -1;
  }

  // One block through dfuDNLOAD-SYNC to dfuDNLOAD-IDLE.
  void downloadBlock(uint16_t number, const Bytes& block) {
    ASSERT_EQ(out(DfuRequest::dnload, number, block), static_cast<int>(block.size()));
    int state = getStatus();
    for (int polls = 0; state == static_cast<int>(DfuState::dnBusy) && polls < 100; ++polls)
      state = getStatus();
    ASSERT_EQ(state, static_cast<int>(DfuState::dnloadIdle));
  }

  libusb_context* context_ = nullptr;
  libusb_device_handle* handle_ = nullptr;
  UsbDevice usb_ = 0;
  std::shared_ptr<DfuDevice> dfu_;
  uint8_t interface_ = 0;
};

Bytes pattern(size_t size, uint8_t seed = 1) {
  Bytes bytes(size);
  for (size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<uint8_t>((i * 31 + seed) & 0xFF);
  return bytes;
}

TEST_F(DfuDeviceTest, EnumeratesInApplicationModeAndComesBackInDfuModeAfterDetach) {
  plugDevice();
  open(0x0049);
  EXPECT_EQ(getState(), static_cast<int>(DfuState::appIdle));
  ASSERT_EQ(out(DfuRequest::detach, 1000), 0);
  open(0x004A);
  EXPECT_EQ(dfu_->mode(), Mode::dfu);
  EXPECT_EQ(getState(), static_cast<int>(DfuState::dfuIdle));
}

TEST_F(DfuDeviceTest, DownloadsBlocksThroughTheStateMachineIntoTheSelectedTarget) {
  plugDevice({.mode = Mode::dfu});
  open(0x004A);
  ASSERT_EQ(libusb_set_interface_alt_setting(handle_, 0, 2), 0);
  const Bytes image = pattern(10000);
  uint16_t number = 0;
  for (size_t at = 0; at < image.size(); at += 4096, ++number)
    downloadBlock(number, Bytes(image.begin() + static_cast<long>(at),
                                image.begin() + static_cast<long>(std::min(at + 4096, image.size()))));
  ASSERT_EQ(out(DfuRequest::dnload, number), 0);
  EXPECT_EQ(getStatus(), static_cast<int>(DfuState::manifest));
  EXPECT_EQ(getStatus(), static_cast<int>(DfuState::dfuIdle));
  EXPECT_EQ(dfu_->flash(2), image);
  EXPECT_TRUE(dfu_->flash(0).empty());
  EXPECT_EQ(dfu_->manifestations(), 1);
}

}  // namespace
