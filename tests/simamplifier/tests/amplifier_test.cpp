// The simulated amplifier driven through the plain hidapi calls, its frames
// checked byte for byte.
#include <hidapi/hidapi.h>

#include <gtest/gtest.h>

#include "simamplifier/amplifier.h"
#include "simamplifier/frames.h"

namespace {

using SimAmp::Amplifier;
using SimAmp::Model;
using SimBus::Report;

constexpr const char* kPath = "/dev/hidraw7";

class AmplifierTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SimBus::reset();
    SimBus::useVirtualClock();
    hid_init();
  }
  void TearDown() override {
    if (device_)
      hid_close(device_);
    amplifier_.reset();
    hid_exit();
    SimBus::reset();
  }

  Amplifier& plug(Model model) {
    amplifier_ = std::make_unique<Amplifier>(model, L"SN-0001", kPath);
    amplifier_->plug();
    device_ = hid_open_path(kPath);
    EXPECT_NE(device_, nullptr);
    return *amplifier_;
  }

  // One report from the amplifier, as read (64 bytes), or empty on silence.
  Report read(int timeoutMs = 1000) {
    Report report(64);
    const int count = hid_read_timeout(device_, report.data(), report.size(), timeoutMs);
    report.resize(count > 0 ? size_t(count) : 0);
    return report;
  }

  int write(const Report& frame) { return hid_write(device_, frame.data(), frame.size()); }

  static Report padded(Report frame) {
    frame.resize(64, 0);
    return frame;
  }

  std::unique_ptr<Amplifier> amplifier_;
  hid_device* device_ = nullptr;
};

TEST_F(AmplifierTest, AnswersDeviceDetectWithAnAliveResponse) {
  plug(Model::halbrinLtx);
  const Report request{0x00, 0x35, 0x00, 0x04, 0x0A, 0x02, 0x08, 0x01};
  ASSERT_EQ(write(request), 8);
  EXPECT_EQ(read(), padded({0x00, 0x35, 0x00, 0x04, 0x12, 0x02, 0x08, 0x01}));
  EXPECT_TRUE(read(0).empty()) << "one answer per request";

  const auto transcript = amplifier_->transcript();
  ASSERT_EQ(transcript.size(), 3u);
  EXPECT_EQ(transcript[1].text, "deviceDetect detect=true");
  EXPECT_EQ(transcript[1].bytes, request);
  EXPECT_EQ(transcript[2].text, "deviceDetectResponse alive=true");
}

}  // namespace
