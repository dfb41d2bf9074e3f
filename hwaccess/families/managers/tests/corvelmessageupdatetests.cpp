// Firmware updates of amplifiers on the simulated bus, through their family as
// the host runs it: the family attached and polled on a thread of its own,
// the update on the test's thread as on the host's updater thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ampbridge/testing/bushidmanager.h"
#include "ampbridge/testing/fakehost.h"
#include "core/runtime/coretime.h"
#include "families/devices/corvelmessagedevice.h"
#include "families/managers/corvelmessagefamilymanager.h"
#include "families/managers/hostusbdevicesource.h"
#include "families/models/embeddedimages.h"
#include "hostinterfaces/resultcodes.h"
#include "simamplifier/amplifier.h"
#include "simbus/simbus.h"

using namespace Gearbay::Host;

namespace {

std::vector<uint8_t> paddedTo32(const EmbeddedImage& image) {
  std::vector<uint8_t> bytes(image.data, image.data + image.size);
  bytes.resize((bytes.size() + 31) / 32 * 32, 0);
  return bytes;
}

// Progress as the host's updater receives it, on the updater's thread; a
// hook may act on a report.
class ProgressLog final : public FirmwareProgressInterface {
public:
  void beginUpdate() override {}
  void updateProgress(const FirmwareProgress* progress) override {
    records.push_back(*progress);
    if (onReport) onReport(*progress);
  }
  void endUpdate(int32_t) override {}

  std::vector<FirmwareProgress> records;
  std::function<void(const FirmwareProgress&)> onReport;
};

class AmplifierUpdate : public testing::Test {
protected:
  void SetUp() override {
    SimBus::reset();
    SimBus::useVirtualClock();
    previousClock_ = coreSetTimeSource(&SimBus::clockMs);
    host_.hidManager = static_cast<DevWatch::UsbHidManagerInterface*>(&manager_);
  }

  void TearDown() override {
    stop_ = true;
    if (hostThread_.joinable()) hostThread_.join();
    if (family_ != nullptr) family_->release();
    family_ = nullptr;
    amplifier_.reset();
    coreSetTimeSource(previousClock_);
    SimBus::useRealClock();
    stop_ = false;
    pumpStepMs_ = 5;
    posted_.clear();
    progress_ = ProgressLog();
  }

  // The amplifier plugged and listed by its family, whose transport has
  // found its bootloader.
  void start(SimAmp::Model model) {
    amplifier_ = std::make_unique<SimAmp::Amplifier>(model, L"A1", "/dev/hidraw1");
    amplifier_->plug();
    productId_ = SimAmp::productId(model);
    family_ = new CorvelMessageFamilyManager(new HostUsbDeviceSource);
    hostThread_ = std::thread([this] {
      EXPECT_EQ(family_->attach(&host_), kResultSuccess);
      manager_.arrived(productId_, "A1");
      while (!stop_) {
        runPosted();
        SimBus::advanceClock(pumpStepMs_);
        family_->poll();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
      family_->detach();
    });
    for (int i = 0; i < 5000 && !connected(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(connected());
  }

  bool connected() {
    if (family_->getDeviceCount() != 1 || !family_->getDevice(0)->isAvailable()) return false;
    return device()->transport().state() == bootloader::TransportState::Connected;
  }

  CorvelMessageDevice* device() {
    return static_cast<CorvelMessageDevice*>(static_cast<CoreObject*>(family_->getDevice(0)));
  }

  // Runs on the host's thread, as the HID service's notices do.
  void post(std::function<void()> task) {
    std::lock_guard guard(postedLock_);
    posted_.push_back(std::move(task));
  }
  void runPosted() {
    std::vector<std::function<void()>> tasks;
    {
      std::lock_guard guard(postedLock_);
      tasks.swap(posted_);
    }
    for (auto& task : tasks) task();
  }

  int countSent(const std::string& what) {
    int count = 0;
    for (const SimAmp::TranscriptEntry& entry : amplifier_->transcript()) {
      if (entry.direction == SimAmp::TranscriptEntry::Direction::toAmplifier &&
          entry.text.find(what) != std::string::npos) {
        ++count;
      }
    }
    return count;
  }

  BusHidManager manager_;
  FakeHost host_;
  CoreTimeSource previousClock_ = nullptr;
  std::unique_ptr<SimAmp::Amplifier> amplifier_;
  uint16_t productId_ = 0;
  CorvelMessageFamilyManager* family_ = nullptr;
  std::thread hostThread_;
  std::atomic<bool> stop_{false};
  std::atomic<int64_t> pumpStepMs_{5};
  std::mutex postedLock_;
  std::vector<std::function<void()>> posted_;
  ProgressLog progress_;
};

// Application, presets and footswitch, each checked and kept by the
// amplifier; the steps reported in order by name, and the user asked to
// switch the amplifier off and on.
TEST_F(AmplifierUpdate, SendsEverySectionAndAsksForAPowerCycle) {
  start(SimAmp::Model::halbrinLtx);
  EXPECT_EQ(device()->updateFirmware(&progress_, 0), kResultPowerCycleNeeded);

  const EmbeddedImage* application = embeddedImage(EmbeddedImageId::HalbrinLtxApplication);
  const EmbeddedImage* footswitch = embeddedImage(EmbeddedImageId::HalbrinLtxFootswitch);
  ASSERT_NE(application, nullptr);
  ASSERT_NE(footswitch, nullptr);
  EXPECT_EQ(amplifier_->slot(0), paddedTo32(*application));
  EXPECT_TRUE(amplifier_->slot(100).has_value());
  EXPECT_TRUE(amplifier_->slot(199).has_value());
  const uint32_t footswitchBlocks = uint32_t((footswitch->size + 31) / 32 * 32 - 1) / 4096 + 1;
  EXPECT_TRUE(amplifier_->slot(200).has_value());
  EXPECT_TRUE(amplifier_->slot(200 + footswitchBlocks - 1).has_value());
  EXPECT_EQ(countSent("updateStart"), int(1 + 100 + footswitchBlocks));

  std::vector<std::string> names;
  int32_t lastIndex = -1;
  bool stepsShown = false;
  for (const FirmwareProgress& record : progress_.records) {
    EXPECT_EQ(record.stepCount, 3);
    EXPECT_GE(record.stepIndex, lastIndex);
    if (record.stepIndex != lastIndex) names.emplace_back(record.stepName);
    lastIndex = record.stepIndex;
    stepsShown = stepsShown || record.phase == 1;
    EXPECT_TRUE(record.progress == -1.0f || (record.progress >= 0.01f && record.progress < 1.0f));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Application", "Presets", "Footswitch"}));
  EXPECT_TRUE(stepsShown);
  EXPECT_FALSE(family_->updating());
  EXPECT_EQ(family_->deviceUnderUpdate(), nullptr);
  EXPECT_TRUE(device()->isAvailable());
}

// A refusal ends the update at once with the job's code: nothing of a later
// section goes out, and a refused image is not kept.
TEST_F(AmplifierUpdate, ARefusalStopsTheUpdateAndNothingAfterItIsSent) {
  const struct {
    const char* what;
    SimAmp::Model model;
    SimAmp::Request request;
    int nth;
    SimAmp::Status status;
    int updateStarts;
    uint32_t keptSlot;  // 0xFFFF: none
  } cases[] = {
      {"first preset refused", SimAmp::Model::halbrinMicroPlus, SimAmp::Request::updateStart, 2,
       SimAmp::Status::genericError, 2, 0},
      {"bad CRC after the last end", SimAmp::Model::brisavelII, SimAmp::Request::updateEnd, 1,
       SimAmp::Status::invalidCrc, 1, 0xFFFF},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    start(c.model);
    amplifier_->arm(c.request, c.nth, SimAmp::Fault{SimAmp::Fault::Kind::status, c.status, 0});
    EXPECT_EQ(device()->updateFirmware(&progress_, 0), kResultUpdateFailed);
    EXPECT_EQ(countSent("updateStart"), c.updateStarts);
    EXPECT_EQ(amplifier_->slot(0).has_value(), c.keptSlot == 0);
    EXPECT_FALSE(amplifier_->slot(100).has_value());
    TearDown();
    SetUp();
  }
}

// An amplifier that stops answering fails the update; it is never taken for
// one that needs only a power cycle.
TEST_F(AmplifierUpdate, SilenceFailsTheUpdate) {
  start(SimAmp::Model::brisavelII);
  pumpStepMs_ = 200;
  amplifier_->setSilent(true);
  EXPECT_EQ(device()->updateFirmware(&progress_, 0), kResultUpdateFailed);
  EXPECT_FALSE(amplifier_->slot(0).has_value());
}

// Pulled out while the application goes: its next report fails to be
// written, or the family sees it leave and aborts the update. Either way the
// update failed (whichever comes first) and nothing more is sent.
TEST_F(AmplifierUpdate, UnpluggedMidSectionTheUpdateFails) {
  {
    SCOPED_TRACE("pulled out");
    start(SimAmp::Model::halbrinLtx);
    amplifier_->arm(SimAmp::Request::updateData, 500,
                    SimAmp::Fault{SimAmp::Fault::Kind::unplug, SimAmp::Status::success, 0});
    EXPECT_EQ(device()->updateFirmware(&progress_, 0), kResultUpdateFailed);
    EXPECT_EQ(countSent("updateStart"), 1);
    EXPECT_FALSE(amplifier_->slot(0).has_value());
    TearDown();
    SetUp();
  }
  {
    SCOPED_TRACE("seen leaving by the family");
    start(SimAmp::Model::halbrinLtx);
    bool told = false;
    progress_.onReport = [&](const FirmwareProgress& record) {
      if (told || record.progress < 0.1f) return;
      told = true;
      post([this] { manager_.left(productId_, "A1"); });
    };
    // The HID service closes the unit before the family hears of it: the job's
    // next report may fail to be written before the family aborts it; the
    // user is told the same either way.
    const int32_t result = device()->updateFirmware(&progress_, 0);
    EXPECT_EQ(result, kResultUpdateFailed);
    EXPECT_TRUE(told);
    EXPECT_EQ(countSent("updateStart"), 1);
    EXPECT_EQ(countSent("updateEnd"), 0);
    EXPECT_FALSE(device()->isAvailable());
  }
}

// Deactivated while its job waits for the amplifier's answer, the device
// aborts the update before its requests lose their channel: the update ends
// as aborted, not as a request that went unanswered.
TEST_F(AmplifierUpdate, ADeviceClosedWhileItsJobWaitsEndsTheUpdateAsAborted) {
  start(SimAmp::Model::brisavelII);
  amplifier_->arm(SimAmp::Request::updateStart, 1,
                  SimAmp::Fault{SimAmp::Fault::Kind::late, SimAmp::Status::success, 30000});
  std::atomic<bool> closed{false};
  std::function<void()> closeOnceAsked = [&] {
    if (countSent("updateStart") == 0) return post(closeOnceAsked);
    CoreScopedLock guard(family_->lock());
    device()->close();
    closed = true;
  };
  post(closeOnceAsked);
  EXPECT_EQ(device()->updateFirmware(&progress_, 0), kResultUpdateFailed);
  EXPECT_TRUE(closed);
  EXPECT_EQ(countSent("updateData"), 0);
}

// One job per update: a job going away leaves the transport's listener and
// the device's abort to a job made after it, which still hears the
// amplifier's refusal and is aborted when the device closes.
TEST_F(AmplifierUpdate, AJobGoingAwayLeavesTheListenerAndTheAbortToALaterJob) {
  start(SimAmp::Model::brisavelII);
  std::unique_ptr<FirmwareJob> earlier(device()->createUpdateJob());
  std::unique_ptr<FirmwareJob> later(device()->createUpdateJob());
  ASSERT_TRUE(earlier && later);
  earlier.reset();

  amplifier_->arm(SimAmp::Request::updateStart, 1,
                  SimAmp::Fault{SimAmp::Fault::Kind::status, SimAmp::Status::genericError, 0});
  const std::vector<uint8_t> image(64, 0x5A);
  ASSERT_EQ(later->Start(image.data(), int32_t(image.size()), kSectionApplication, false), kResultSuccess);
  EXPECT_EQ(later->Wait(), kResultUpdateFailed) << "the refusal reached the later job";

  std::unique_ptr<FirmwareJob> third(device()->createUpdateJob());
  later.reset();
  std::atomic<bool> closed{false};
  post([&] {
    manager_.left(productId_, "A1");
    closed = true;
  });
  for (int i = 0; i < 5000 && !closed; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(closed);
  int32_t finished = 0, current = 0, total = 0;
  EXPECT_EQ(third->GetProgress(&finished, &current, &total), kResultUpdateFailed) << "the close aborted it";
  EXPECT_EQ(finished, 1);
}

}  // namespace
