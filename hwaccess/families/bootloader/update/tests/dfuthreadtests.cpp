#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../../../../core/module/tests/fakehost.h"
#include "../../../managers/tests/bushidmanager.h"
#include "core/runtime/corelog.h"
#include "core/runtime/coretime.h"
#include "deziv/testing/nullnetworkmanager.h"
#include "families/bootloader/update/dfuthread.h"
#include "families/devices/corvelmessagedevice.h"
#include "families/managers/hostusbdevicesource.h"
#include "families/models/embeddedimages.h"
#include "hostinterfaces/resultcodes.h"
#include "simamplifier/amplifier.h"
#include "simbus/simbus.h"

using namespace Gearbay::Host;

namespace bootloader {
namespace {

class Network final : public Deziv::Testing::NullNetworkManager {};

struct Listener final : DeviceFamilyListener {
  bool hostQuery() override { return false; }
  void sourceChanged(int32_t) override {}
  HostServicesInterface* getHostServices() override { return services; }
  HostServicesInterface* services = nullptr;
};

std::vector<uint8_t> pattern(size_t size) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = uint8_t(i * 31 + 7);
  return bytes;
}

std::vector<uint8_t> paddedTo32(std::vector<uint8_t> bytes) {
  bytes.resize((bytes.size() + 31) / 32 * 32, 0);
  return bytes;
}

// An amplifier in its bootloader on the simulated HID bus, opened by its
// device object, whose transport a pump thread steps as the family's poll
// would while the test drives the job.
class DfuJob : public testing::Test {
protected:
  void open(SimAmp::Model model) {
    SimBus::reset();
    SimBus::useVirtualClock();
    previousClock_ = coreSetTimeSource(&SimBus::clockMs);
    host_.hidManager = static_cast<DevWatch::UsbHidManagerInterface*>(&manager_);
    listener_.services = &host_;
    ASSERT_EQ(source_.start(&listener_), kResultSuccess);
    amplifier_ = std::make_unique<SimAmp::Amplifier>(model, L"A1", "/dev/hidraw1");
    amplifier_->plug();
    const uint16_t productId = SimAmp::productId(model);
    manager_.arrived(productId, "A1");

    DeviceInfoRecord record;
    record.typeId = (uint64_t(1) << 32) | uint64_t(0x1ED8) << 16 | productId;
    record.deviceId = "A1";
    record.serial = "A1";
    record.keepOpenDuringUpdate = 1;
    device_ = std::make_unique<CorvelMessageDevice>(record, nullptr, &network_);
    DeviceAdapter* adapter = nullptr;
    ASSERT_EQ(source_.createAdapter(&adapter, 0), kResultSuccess);
    device_->attachAdapter(adapter);
    device_->openStep();
    ASSERT_EQ(device_->state(), HardwareDevice::kOpen);
    pump_ = std::thread([this] {
      while (!stop_) {
        SimBus::advanceClock(pumpStepMs_);
        device_->step();
        source_.pollInput();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    });
    for (int i = 0; i < 1000 && device_->transport().state() != TransportState::Connected; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(device_->transport().state(), TransportState::Connected);

    DfuThread::Settings settings;
    settings.applicationVersion.set_major(2);
    settings.applicationVersion.set_minor(5);
    settings.footswitchVersion.set_major(1);
    settings.crcInLastPacket = model != SimAmp::Model::halbrinLtx;
    job_ = std::make_unique<DfuThread>(device_->transport(), settings);
  }

  // One job per update: the previous one leaves the transport first.
  void newJob(const DfuThread::Settings& settings) {
    job_.reset();
    job_ = std::make_unique<DfuThread>(device_->transport(), settings);
  }

  void TearDown() override { close(); }

  void close() {
    job_.reset();
    stop_ = true;
    if (pump_.joinable()) pump_.join();
    if (device_) device_->close();
    device_.reset();
    source_.stop();
    amplifier_.reset();
    if (previousClock_) coreSetTimeSource(previousClock_);
    previousClock_ = nullptr;
    SimBus::useRealClock();
    stop_ = false;
  }

  // What the updater does for one section: start, poll until finished or an
  // error, and wait for the thread when something went wrong.
  int32_t send(const uint8_t* image, int32_t size, int32_t kind) {
    int32_t result = job_->Start(image, size, kind, false);
    if (result != kResultSuccess) return result;
    int32_t finished = 0, current = 0, total = 0;
    while ((result = job_->GetProgress(&finished, &current, &total)) == kResultSuccess && !finished) {
      EXPECT_LE(current, total);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const int32_t waited = job_->Wait();
    return waited != kResultSuccess ? waited : result;
  }
  int32_t send(const std::vector<uint8_t>& image, int32_t kind) {
    return send(image.data(), int32_t(image.size()), kind);
  }

  int countSent(const std::string& what) {
    int count = 0;
    for (const SimAmp::TranscriptEntry& entry : amplifier_->transcript())
      if (entry.direction == SimAmp::TranscriptEntry::Direction::toAmplifier &&
          entry.text.find(what) != std::string::npos)
        ++count;
    return count;
  }

  BusHidManager manager_;
  FakeHost host_;
  Listener listener_;
  HostUsbDeviceSource source_;
  Network network_;
  CoreTimeSource previousClock_ = nullptr;
  std::unique_ptr<SimAmp::Amplifier> amplifier_;
  std::unique_ptr<CorvelMessageDevice> device_;
  std::unique_ptr<DfuThread> job_;
  std::thread pump_;
  std::atomic<bool> stop_{false};
  std::atomic<int64_t> pumpStepMs_{5};
};

TEST_F(DfuJob, SendsApplicationPresetsAndFootswitchThatTheAmplifierChecksAndKeeps) {
  open(SimAmp::Model::halbrinLtx);
  const std::vector<uint8_t> application = pattern(1000);
  const EmbeddedImage* presets = embeddedImage(EmbeddedImageId::HalbrinLtxPresets);
  const EmbeddedImage* footswitch = embeddedImage(EmbeddedImageId::HalbrinLtxFootswitch);
  ASSERT_NE(presets, nullptr);
  ASSERT_NE(footswitch, nullptr);

  ASSERT_EQ(job_->CheckStatus(), kResultSuccess);
  EXPECT_EQ(send(application, kSectionApplication), kResultSuccess);
  EXPECT_EQ(send(presets->data, presets->size, kSectionPresets), kResultSuccess);
  EXPECT_EQ(send(footswitch->data, footswitch->size, kSectionFootswitch), kResultSuccess);
  EXPECT_EQ(job_->Finish(), kResultSuccess);

  EXPECT_EQ(amplifier_->slot(0), paddedTo32(application));
  EXPECT_TRUE(amplifier_->slot(100).has_value());
  EXPECT_TRUE(amplifier_->slot(199).has_value());
  EXPECT_FALSE(amplifier_->slot(200 + uint32_t((footswitch->size + 31) / 32 * 32 - 1) / 4096 + 1).has_value());
  EXPECT_TRUE(amplifier_->slot(200).has_value());
  EXPECT_EQ(countSent("updateStart"), 1 + 100 + ((footswitch->size + 31) / 32 * 32 - 1) / 4096 + 1);
  int32_t finished = 0, current = 0, total = 0;
  EXPECT_EQ(job_->GetProgress(&finished, &current, &total), kResultSuccess);
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(current, total);
}

// The models that take the CRC in a trailing data packet check it there.
TEST_F(DfuJob, AnApplicationForAModelWithTheCrcInItsLastPacketIsCheckedAndKept) {
  open(SimAmp::Model::halbrinMicroPlus);
  const std::vector<uint8_t> application = pattern(100);
  EXPECT_EQ(send(application, kSectionApplication), kResultSuccess);
  EXPECT_EQ(amplifier_->slot(0), paddedTo32(application));
  EXPECT_EQ(countSent("updateData"), 5);
}

// No answer is never success: the section fails, and Wait returns only once
// the thread has ended.
TEST_F(DfuJob, SilenceFailsTheSectionAndWaitJoinsTheThread) {
  open(SimAmp::Model::halbrinLtx);
  pumpStepMs_ = 200;
  amplifier_->setSilent(true);
  const std::vector<uint8_t> application = pattern(64);
  ASSERT_EQ(job_->Start(application.data(), 64, kSectionApplication, false), kResultSuccess);
  EXPECT_EQ(job_->Wait(), kResultUpdateFailed);
  int32_t finished = 0, current = 0, total = 0;
  EXPECT_EQ(job_->GetProgress(&finished, &current, &total), kResultUpdateFailed);
  EXPECT_EQ(finished, 1);
  EXPECT_FALSE(amplifier_->slot(0).has_value());
  EXPECT_EQ(job_->Start(application.data(), 64, kSectionApplication, false), kResultUpdateFailed);
}

// A packet the amplifier leaves unanswered within its wait ends the section
// at once with 2005: the rest of the image is not sent into silence, and an
// answer that comes later (to the CRC packet, say) never passes for the
// acceptance of an UpdateEnd the amplifier did not take.
TEST_F(DfuJob, APacketUnansweredWithinItsWaitEndsTheSectionAtOnce) {
  const struct {
    const char* name;
    SimAmp::Model model;
    std::vector<std::pair<SimAmp::Request, int>> silenced;
    int64_t lateMs;  // the first packet's answer this late, or every answer with all
    bool allLate;
    int packetsSent;
  } cases[] = {
      {"silent after UpdateStart", SimAmp::Model::halbrinLtx,
       {{SimAmp::Request::updateData, 1}, {SimAmp::Request::updateData, 2}, {SimAmp::Request::updateData, 3},
        {SimAmp::Request::updateData, 4}, {SimAmp::Request::updateEnd, 1}},
       0, false, 1},
      // 100 bytes: four packets, then the CRC packet, answered 1,200 ms late.
      {"CRC packet answered late, UpdateEnd lost", SimAmp::Model::brisavelII, {{SimAmp::Request::updateEnd, 1}},
       1200, false, 5},
      {"every answer 1,100 ms late, UpdateEnd lost", SimAmp::Model::brisavelII, {{SimAmp::Request::updateEnd, 1}},
       1100, true, 1},
  };
  const std::vector<uint8_t> application = pattern(100);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    open(c.model);
    for (const auto& [request, nth] : c.silenced)
      amplifier_->arm(request, nth, SimAmp::Fault{SimAmp::Fault::Kind::silence, SimAmp::Status::success, 0});
    if (c.allLate) amplifier_->setReplyLatency(c.lateMs);
    else if (c.lateMs > 0)
      amplifier_->arm(SimAmp::Request::updateData, c.packetsSent,
                      SimAmp::Fault{SimAmp::Fault::Kind::late, SimAmp::Status::success, c.lateMs});
    const int64_t startedMs = SimBus::clockMs();
    EXPECT_EQ(send(application, kSectionApplication), kResultUpdateFailed);
    EXPECT_EQ(job_->Finish(), kResultUpdateFailed);
    EXPECT_EQ(countSent("updateData"), c.packetsSent);
    EXPECT_EQ(countSent("updateEnd"), 0);
    EXPECT_FALSE(amplifier_->slot(0).has_value());
    // Within seconds of the bus clock, not after the rest of the image.
    EXPECT_LT(SimBus::clockMs() - startedMs, 10000);
    close();
  }
}

TEST_F(DfuJob, EveryRefusalOfStartOrEndFailsTheUpdate) {
  open(SimAmp::Model::halbrinLtx);
  const std::vector<uint8_t> application = pattern(96);
  const SimAmp::Status refusals[] = {
      SimAmp::Status::dummy,          SimAmp::Status::genericError,          SimAmp::Status::invalidCrc,
      SimAmp::Status::invalidPacketSequence, SimAmp::Status::invalidPacketSize,
      SimAmp::Status::flashSectorEraseFailed, SimAmp::Status::writeFlashWordFailed,
      SimAmp::Status::qspiEraseSlotFailed,    SimAmp::Status::qspiWriteSlotFailed, SimAmp::Status::timeout,
      SimAmp::Status::slotOutOfBounds};
  for (SimAmp::Request request : {SimAmp::Request::updateStart, SimAmp::Request::updateEnd}) {
    for (SimAmp::Status status : refusals) {
      SCOPED_TRACE(int(status));
      newJob(DfuThread::Settings{});
      amplifier_->arm(request, 1, SimAmp::Fault{SimAmp::Fault::Kind::status, status, 0});
      EXPECT_EQ(send(application, kSectionApplication), kResultUpdateFailed);
      EXPECT_EQ(job_->Finish(), kResultUpdateFailed);
      EXPECT_EQ(job_->CheckStatus(), kResultUpdateFailed);
    }
  }
  EXPECT_FALSE(amplifier_->slot(0).has_value());
}

TEST_F(DfuJob, UnpluggingInEachPhaseFailsTheUpdate) {
  const struct {
    SimAmp::Request request;
    int nth;
    const char* reached;
  } phases[] = {{SimAmp::Request::updateStart, 1, "updateStart"},
                {SimAmp::Request::updateData, 3, "updateData"},
                {SimAmp::Request::updateEnd, 1, "updateEnd"}};
  const std::vector<uint8_t> application = pattern(256);
  for (const auto& phase : phases) {
    SCOPED_TRACE(phase.reached);
    open(SimAmp::Model::halbrinLtx);
    pumpStepMs_ = 200;
    amplifier_->arm(phase.request, phase.nth, SimAmp::Fault{SimAmp::Fault::Kind::unplug, SimAmp::Status::success, 0});
    EXPECT_NE(send(application, kSectionApplication), kResultSuccess);
    EXPECT_GE(countSent(phase.reached), 1);
    EXPECT_FALSE(amplifier_->slot(0).has_value());
    close();
  }
}

TEST_F(DfuJob, APresetBankThatIsNoArchiveOrLacksAPresetIsAnErrorAndSendsNothing) {
  open(SimAmp::Model::halbrinLtx);
  const std::vector<uint8_t> garbage = pattern(500);
  EXPECT_EQ(send(garbage, kSectionPresets), kResultUpdateFailed);
  DfuThread::Settings oneTooMany;
  oneTooMany.presetCount = 101;
  newJob(oneTooMany);
  const EmbeddedImage* presets = embeddedImage(EmbeddedImageId::HalbrinLtxPresets);
  ASSERT_NE(presets, nullptr);
  EXPECT_EQ(send(presets->data, presets->size, kSectionPresets), kResultUpdateFailed);
  EXPECT_EQ(countSent("updateStart"), 0);
}

TEST_F(DfuJob, AnAbortEndsTheSectionAndRefusesTheNext) {
  open(SimAmp::Model::halbrinLtx);
  job_->Abort();
  int32_t finished = 0, current = 0, total = 0;
  EXPECT_EQ(job_->GetProgress(&finished, &current, &total), kResultUpdateFailed);
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(job_->Start(nullptr, 0, kSectionApplication, false), kResultUpdateFailed);
}


std::vector<uint8_t> statusFrame(UpdateStatus::Status status) {
  BootloaderMessage message;
  message.mutable_updatestatus()->set_status(status);
  return frameMessage(serialize(message)).front();
}

// An abort or a refusal is why the update stops: an answer that comes after
// it (the last one racing the unplug, a late or repeated Success) never sets
// the job going again.
TEST_F(DfuJob, NoAnswerAfterAnAbortOrARefusalSetsTheJobGoingAgain) {
  open(SimAmp::Model::halbrinLtx);
  const std::vector<uint8_t> success = statusFrame(UpdateStatus::Success);
  const std::vector<uint8_t> application = pattern(64);
  int32_t finished = 0, current = 0, total = 0;

  job_->Abort();
  device_->transport().onFrame(success.data(), success.size());
  EXPECT_EQ(job_->GetProgress(&finished, &current, &total), kResultUpdateFailed);
  EXPECT_EQ(job_->Start(application.data(), 64, kSectionApplication, false), kResultUpdateFailed);

  newJob(DfuThread::Settings{});
  const std::vector<uint8_t> refusal = statusFrame(UpdateStatus::InvalidCrc);
  device_->transport().onFrame(refusal.data(), refusal.size());
  device_->transport().onFrame(success.data(), success.size());
  EXPECT_EQ(job_->Finish(), kResultUpdateFailed);
  EXPECT_EQ(job_->Start(application.data(), 64, kSectionApplication, false), kResultUpdateFailed);
  EXPECT_EQ(countSent("updateStart"), 0);
}

// Two jobs on one device: the later one hears the amplifier's answers, so
// the earlier one cannot tell a refusal from success and must not go on as
// if every request had been taken.
TEST_F(DfuJob, AJobWhoseAnswersALaterJobHearsFailsRatherThanTakingThemForSuccess) {
  open(SimAmp::Model::halbrinLtx);
  DfuThread later(device_->transport(), DfuThread::Settings{});
  amplifier_->arm(SimAmp::Request::updateStart, 1,
                  SimAmp::Fault{SimAmp::Fault::Kind::status, SimAmp::Status::genericError, 0});
  const std::vector<uint8_t> application = pattern(256);
  EXPECT_EQ(send(application, kSectionApplication), kResultUpdateFailed);
  EXPECT_EQ(countSent("updateData"), 0);
  EXPECT_EQ(countSent("updateEnd"), 0);
}

// An empty image is no firmware: sent, it would leave the amplifier with
// nothing to run. The section fails before anything reaches the amplifier.
TEST_F(DfuJob, AnEmptyApplicationOrFootswitchImageIsAnErrorAndSendsNothing) {
  open(SimAmp::Model::halbrinLtx);
  const uint8_t none[1] = {};
  EXPECT_EQ(send(none, 0, kSectionApplication), kResultUpdateFailed);
  newJob(DfuThread::Settings{});
  EXPECT_EQ(send(none, 0, kSectionFootswitch), kResultUpdateFailed);
  EXPECT_EQ(countSent("updateStart"), 0);
  EXPECT_FALSE(amplifier_->slot(0).has_value());

  // One byte is an image: padded to one packet, it goes.
  newJob(DfuThread::Settings{});
  const std::vector<uint8_t> one = {0x42};
  EXPECT_EQ(send(one, kSectionApplication), kResultSuccess);
  EXPECT_EQ(amplifier_->slot(0), paddedTo32(one));
}

// Whatever the amplifier's answers suffer, the update never succeeds unless
// the amplifier kept the image. (A damaged answer to UpdateEnd makes the
// transport send it again, which the amplifier refuses: the update fails
// though the image was kept, and trying again mends it.)
TEST_F(DfuJob, DamagedStaleOrLateAnswersNeverPassForAKeptImage) {
  const struct {
    SimAmp::Request request;
    int nth;
    SimAmp::Fault::Kind kind;
    const char* name;
  } faults[] = {
      {SimAmp::Request::updateStart, 1, SimAmp::Fault::Kind::stale, "stale start"},
      {SimAmp::Request::updateData, 1, SimAmp::Fault::Kind::stale, "stale first packet"},
      {SimAmp::Request::updateData, 8, SimAmp::Fault::Kind::stale, "stale last packet"},
      {SimAmp::Request::updateEnd, 1, SimAmp::Fault::Kind::stale, "stale end"},
      {SimAmp::Request::updateData, 3, SimAmp::Fault::Kind::damagedLength, "damaged length"},
      {SimAmp::Request::updateData, 3, SimAmp::Fault::Kind::damagedMessage, "damaged packet answer"},
      {SimAmp::Request::updateEnd, 1, SimAmp::Fault::Kind::damagedMessage, "damaged end answer"},
      {SimAmp::Request::updateStart, 1, SimAmp::Fault::Kind::damagedLength, "damaged start answer"},
      {SimAmp::Request::updateData, 2, SimAmp::Fault::Kind::late, "late packet answer"},
      {SimAmp::Request::updateData, 2, SimAmp::Fault::Kind::silence, "lost packet"},
  };
  const std::vector<uint8_t> application = pattern(256);
  for (const auto& fault : faults) {
    SCOPED_TRACE(fault.name);
    open(SimAmp::Model::halbrinLtx);
    pumpStepMs_ = 50;
    amplifier_->arm(fault.request, fault.nth, SimAmp::Fault{fault.kind, SimAmp::Status::success, 1500});
    if (send(application, kSectionApplication) == kResultSuccess) {
      EXPECT_EQ(amplifier_->slot(0), paddedTo32(application));
    }
    close();
  }
}

// Writes and reads that fail or fall short on the bus, at the update's start,
// in its data and at its end: the update fails unless the amplifier kept the
// image, and it never hangs.
TEST_F(DfuJob, FailedOrShortWritesAndFailedReadsNeverPassForAKeptImage) {
  enum class BusFault { failWrite, shortWrite, failRead };
  const std::vector<uint8_t> application = pattern(256);
  for (BusFault fault : {BusFault::failWrite, BusFault::shortWrite, BusFault::failRead}) {
    for (int nth : {1, 2, 5, 10}) {
      SCOPED_TRACE(testing::Message() << "fault " << int(fault) << " on call " << nth);
      open(SimAmp::Model::halbrinLtx);
      pumpStepMs_ = 50;
      const SimBus::DeviceHandle handle = amplifier_->handle();
      if (fault == BusFault::failWrite) SimBus::failWrite(handle, nth);
      if (fault == BusFault::shortWrite) SimBus::shortenWrite(handle, nth, 5);
      if (fault == BusFault::failRead) SimBus::failRead(handle, nth);
      const int32_t result = send(application, kSectionApplication);
      if (result == kResultSuccess) {
        EXPECT_EQ(amplifier_->slot(0), paddedTo32(application));
      } else if (fault != BusFault::failRead) {
        EXPECT_FALSE(amplifier_->slot(0).has_value());
      }
      close();
    }
  }
}

// The amplifier answers the last packet twice (a stale answer, then its
// own): the answer left over must not pass for the acceptance of the
// UpdateEnd that follows, which the amplifier refuses. The section ends
// failed, never finished with success.
TEST_F(DfuJob, ALeftoverAnswerToAPacketNeverPassesForTheAcceptanceOfARefusedEnd) {
  const std::vector<uint8_t> application = pattern(256);
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    open(SimAmp::Model::halbrinLtx);
    amplifier_->setReplyLatency(20);
    amplifier_->arm(SimAmp::Request::updateData, 8,
                    SimAmp::Fault{SimAmp::Fault::Kind::stale, SimAmp::Status::success, 0});
    amplifier_->arm(SimAmp::Request::updateEnd, 1,
                    SimAmp::Fault{SimAmp::Fault::Kind::status, SimAmp::Status::invalidCrc, 0});
    ASSERT_EQ(job_->Start(application.data(), int32_t(application.size()), kSectionApplication, false),
              kResultSuccess);
    // As the updater looks: the first report of the finished section decides.
    int32_t result = kResultSuccess, finished = 0, current = 0, total = 0;
    while ((result = job_->GetProgress(&finished, &current, &total)) == kResultSuccess && !finished)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(result, kResultUpdateFailed);
    EXPECT_EQ(job_->Wait(), kResultUpdateFailed);
    close();
  }
}

// The core library's warnings while a test runs.
std::mutex warningLock;
std::vector<std::string> warnings;
void keepWarning(const char* line) {
  std::lock_guard guard(warningLock);
  warnings.emplace_back(line);
}

TEST_F(DfuJob, TheCauseOfAFailedSectionStaysInTheLog) {
  const SimAmp::Fault silence{SimAmp::Fault::Kind::silence, SimAmp::Status::success, 0};
  const struct {
    const char* name;
    SimAmp::Request request;
    std::vector<SimAmp::Fault> faults;  // of the request's first sendings
    const char* logged;
  } cases[] = {
      {"UpdateStart refused", SimAmp::Request::updateStart,
       {SimAmp::Fault{SimAmp::Fault::Kind::status, SimAmp::Status::invalidCrc, 0}}, "answered UpdateStatus 3"},
      {"UpdateEnd refused", SimAmp::Request::updateEnd,
       {SimAmp::Fault{SimAmp::Fault::Kind::status, SimAmp::Status::slotOutOfBounds, 0}}, "answered UpdateStatus 11"},
      {"UpdateEnd never answered", SimAmp::Request::updateEnd, {silence, silence, silence},
       "not answered or not sent (107)"},
  };
  const std::vector<uint8_t> application = pattern(96);
  const CoreLogSink previous = coreSetLogSink(&keepWarning);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    open(SimAmp::Model::halbrinLtx);
    pumpStepMs_ = 200;
    {
      std::lock_guard guard(warningLock);
      warnings.clear();
    }
    for (size_t i = 0; i < c.faults.size(); ++i) amplifier_->arm(c.request, int(i + 1), c.faults[i]);
    EXPECT_EQ(send(application, kSectionApplication), kResultUpdateFailed);
    {
      std::lock_guard guard(warningLock);
      EXPECT_EQ(warnings.size(), 1u);
      if (!warnings.empty()) {
        EXPECT_NE(warnings[0].find(c.logged), std::string::npos) << warnings[0];
      }
    }
    close();
  }
  coreSetLogSink(previous);
}

}  // namespace
}  // namespace bootloader
