// A fresh simulated bus with hidapi initialised, for the tests of the HID layer.
#pragma once

#include <hidapi/hidapi.h>

#include <gtest/gtest.h>

#include "simbus/simbus.h"

namespace DevWatch::Testing {

class SimulatedBusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SimBus::reset();
    hid_init();
  }
  void TearDown() override {
    hid_exit();
    SimBus::reset();
  }

  static SimBus::DeviceSpec amp(const char* path, const wchar_t* serial = L"S1", uint16_t productId = 0x0101) {
    SimBus::DeviceSpec spec;
    spec.vendorId = 0x1234;
    spec.productId = productId;
    if (serial)
      spec.serialNumber = serial;
    spec.path = path;
    spec.containerId = std::string("container-") + path;
    spec.manufacturer = L"Maker";
    spec.product = L"Amp";
    return spec;
  }
};

}  // namespace DevWatch::Testing
