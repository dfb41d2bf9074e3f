#include <gtest/gtest.h>

#include <atomic>
#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ampbridge/testing/bushidmanager.h"
#include "ampbridge/testing/fakehost.h"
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

// What the amplifier holds once a section is over: the section's image, byte
// for byte, or nothing in any of its slots.
void expectKept(const SimAmp::Amplifier& amplifier, int32_t section, const std::vector<uint8_t>& image, bool kept) {
  const std::vector<uint8_t> sent = paddedTo32(image);
  if (section == kSectionApplication) {
    EXPECT_EQ(amplifier.slot(0), kept ? std::optional(sent) : std::nullopt) << "application slot";
    return;
  }
  const size_t blocks = (sent.size() + 4095) / 4096;
  for (size_t i = 0; i < blocks; ++i) {
    const auto from = sent.begin() + long(i * 4096);
    const std::vector<uint8_t> block(from, from + long(std::min<size_t>(4096, sent.size() - i * 4096)));
    EXPECT_EQ(amplifier.slot(uint32_t(200 + i)), kept ? std::optional(block) : std::nullopt) << "block " << i;
  }
  EXPECT_FALSE(amplifier.slot(uint32_t(200 + blocks)).has_value());
}

struct Armed {
  SimAmp::Request request;
  int nth;
  SimAmp::Fault fault;
};

SimAmp::Fault fault(SimAmp::Fault::Kind kind, int64_t delayMs = 0) { return {kind, SimAmp::Status::success, delayMs}; }
SimAmp::Fault refusal(SimAmp::Status status, int64_t delayMs = 0) {
  return {SimAmp::Fault::Kind::status, status, delayMs};
}

// A footswitch image of two blocks: 128 packets, then 3.
const std::vector<uint8_t>& footswitchImage() {
  static const std::vector<uint8_t> image = pattern(4096 + 90);
  return image;
}

// The amplifier's answers damaged, stale, late, repeated or surplus, alone or
// around a refusal: the section ends with what the amplifier did, and it
// holds exactly what that says. An answer counts only for the request it was
// read after: a Success left over from a packet never passes for the
// acceptance of an UpdateEnd the amplifier refused. (A damaged answer to
// UpdateEnd makes the transport send it again, which the amplifier, its image
// kept, refuses as out of sequence.)
TEST_F(DfuJob, DamagedStaleOrLateAnswersEndWithWhatTheAmplifierDid) {
  using Kind = SimAmp::Fault::Kind;
  using SimAmp::Request;
  using SimAmp::Status;
  const struct {
    const char* name;
    SimAmp::Model model;
    int32_t section;
    std::vector<Armed> faults;
    int64_t latencyMs;
    bool repeatReports;
    int32_t result;
    bool kept;
  } rows[] = {
      {"stale start", SimAmp::Model::halbrinLtx, kSectionApplication, {{Request::updateStart, 1, fault(Kind::stale)}},
       0, false, kResultSuccess, true},
      {"stale first packet", SimAmp::Model::halbrinLtx, kSectionApplication,
       {{Request::updateData, 1, fault(Kind::stale)}}, 0, false, kResultSuccess, true},
      {"stale last packet", SimAmp::Model::halbrinLtx, kSectionApplication,
       {{Request::updateData, 8, fault(Kind::stale)}}, 0, false, kResultSuccess, true},
      {"stale end", SimAmp::Model::halbrinLtx, kSectionApplication, {{Request::updateEnd, 1, fault(Kind::stale)}}, 0,
       false, kResultSuccess, true},
      {"damaged length of a packet's answer", SimAmp::Model::halbrinLtx, kSectionApplication,
       {{Request::updateData, 3, fault(Kind::damagedLength)}}, 0, false, kResultUpdateFailed, false},
      {"damaged packet answer", SimAmp::Model::halbrinLtx, kSectionApplication,
       {{Request::updateData, 3, fault(Kind::damagedMessage)}}, 0, false, kResultUpdateFailed, false},
      {"damaged end answer", SimAmp::Model::halbrinLtx, kSectionApplication,
       {{Request::updateEnd, 1, fault(Kind::damagedMessage)}}, 0, false, kResultUpdateFailed, true},
      // (Its resend is lost too: otherwise whether it comes before the wait runs out is a race.)
      {"damaged start answer", SimAmp::Model::halbrinLtx, kSectionApplication,
       {{Request::updateStart, 1, fault(Kind::damagedLength)}, {Request::updateStart, 2, fault(Kind::silence)}}, 0,
       false, kResultUpdateFailed, false},
      {"packet answer late within the wait", SimAmp::Model::halbrinLtx, kSectionApplication,
       {{Request::updateData, 2, fault(Kind::late, 300)}}, 0, false, kResultSuccess, true},
      {"packet answer 20 s late", SimAmp::Model::halbrinLtx, kSectionApplication,
       {{Request::updateData, 2, fault(Kind::late, 20000)}}, 0, false, kResultUpdateFailed, false},
      {"lost packet", SimAmp::Model::halbrinLtx, kSectionApplication, {{Request::updateData, 2, fault(Kind::silence)}},
       0, false, kResultUpdateFailed, false},
      {"every report twice", SimAmp::Model::brisavelII, kSectionApplication, {}, 0, true, kResultSuccess, true},
      {"refused end", SimAmp::Model::halbrinLtx, kSectionApplication,
       {{Request::updateEnd, 1, refusal(Status::invalidCrc)}}, 0, false, kResultUpdateFailed, false},
      // The CRC packet's Success comes after its wait, the refusal of the end later still.
      {"late CRC packet answer, later refused end", SimAmp::Model::brisavelII, kSectionApplication,
       {{Request::updateData, 9, fault(Kind::late, 1200)},
        {Request::updateEnd, 1, refusal(Status::invalidCrc, 3000)}},
       0, false, kResultUpdateFailed, false},
      {"late last footswitch packet answer, later refused last end", SimAmp::Model::halbrinLtx, kSectionFootswitch,
       {{Request::updateData, 131, fault(Kind::late, 1200)},
        {Request::updateEnd, 2, refusal(Status::invalidCrc, 3000)}},
       0, false, kResultUpdateFailed, false},
      {"every answer 1100 ms late, end refused", SimAmp::Model::halbrinLtx, kSectionApplication,
       {{Request::updateEnd, 1, refusal(Status::invalidCrc)}}, 1100, false, kResultUpdateFailed, false},
      {"every answer 1100 ms late, CRC packet's end refused", SimAmp::Model::brisavelII, kSectionApplication,
       {{Request::updateEnd, 1, refusal(Status::invalidCrc)}}, 1100, false, kResultUpdateFailed, false},
      {"every report twice, end refused", SimAmp::Model::halbrinLtx, kSectionApplication,
       {{Request::updateEnd, 1, refusal(Status::invalidCrc)}}, 0, true, kResultUpdateFailed, false},
      {"every report twice, CRC packet's end refused", SimAmp::Model::brisavelII, kSectionApplication,
       {{Request::updateEnd, 1, refusal(Status::invalidCrc)}}, 0, true, kResultUpdateFailed, false},
      {"every report twice, last footswitch end refused", SimAmp::Model::halbrinLtx, kSectionFootswitch,
       {{Request::updateEnd, 2, refusal(Status::invalidCrc)}}, 0, true, kResultUpdateFailed, false},
  };
  const std::vector<uint8_t> application = pattern(256);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    open(row.model);
    pumpStepMs_ = 50;
    amplifier_->setReplyLatency(row.latencyMs);
    if (row.repeatReports) SimBus::repeatInput(amplifier_->handle(), true);
    for (const Armed& armed : row.faults) amplifier_->arm(armed.request, armed.nth, armed.fault);
    const std::vector<uint8_t>& image = row.section == kSectionApplication ? application : footswitchImage();
    EXPECT_EQ(send(image, row.section), row.result);
    expectKept(*amplifier_, row.section, image, row.kept);
    close();
  }
}

// An amplifier that answers UpdateStart and then nothing: the section fails
// after a few unanswered packets, within seconds, not after the whole image.
TEST_F(DfuJob, AnAmplifierSilentAfterTheStartFailsTheSectionWithinSeconds) {
  for (SimAmp::Model model : {SimAmp::Model::halbrinLtx, SimAmp::Model::brisavelII}) {
    SCOPED_TRACE(SimAmp::productId(model));
    open(model);
    pumpStepMs_ = 50;
    amplifier_->arm(SimAmp::Request::updateStart, 1, fault(SimAmp::Fault::Kind::fallsSilent));
    const std::vector<uint8_t> application = pattern(32 * 2000);
    const int64_t began = SimBus::clockMs();
    EXPECT_EQ(send(application, kSectionApplication), kResultUpdateFailed);
    EXPECT_LT(SimBus::clockMs() - began, 15000) << "bus milliseconds";
    EXPECT_LE(countSent("updateData"), 5);
    EXPECT_EQ(countSent("updateEnd"), 0);
    EXPECT_FALSE(amplifier_->slot(0).has_value());
    close();
  }
}

// Writes that fail or fall short on the bus, at the update's start, in its
// data and at its end: the section fails and the amplifier keeps nothing,
// and it never hangs.
TEST_F(DfuJob, FailedOrShortWritesEndWithWhatTheAmplifierDid) {
  enum class BusFault { failWrite, shortWrite };
  const struct {
    const char* name;
    BusFault fault;
    int nth;  // the write that suffers: 1 UpdateStart, 2 to 9 the packets, 10 UpdateEnd
    int32_t result;
    bool kept;
  } rows[] = {
      {"failed start", BusFault::failWrite, 1, kResultUpdateFailed, false},
      {"failed first packet", BusFault::failWrite, 2, kResultUpdateFailed, false},
      {"failed fourth packet", BusFault::failWrite, 5, kResultUpdateFailed, false},
      {"failed end", BusFault::failWrite, 10, kResultUpdateFailed, false},
      {"short start", BusFault::shortWrite, 1, kResultUpdateFailed, false},
      {"short first packet", BusFault::shortWrite, 2, kResultUpdateFailed, false},
      {"short fourth packet", BusFault::shortWrite, 5, kResultUpdateFailed, false},
      {"short end", BusFault::shortWrite, 10, kResultUpdateFailed, false},
  };
  const std::vector<uint8_t> application = pattern(256);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    open(SimAmp::Model::halbrinLtx);
    pumpStepMs_ = 50;
    const SimBus::DeviceHandle handle = amplifier_->handle();
    if (row.fault == BusFault::failWrite) SimBus::failWrite(handle, row.nth);
    else SimBus::shortenWrite(handle, row.nth, 5);
    EXPECT_EQ(send(application, kSectionApplication), row.result);
    expectKept(*amplifier_, kSectionApplication, application, row.kept);
    close();
  }
}

// Reads that fail from a request on: whatever the amplifier did with it
// and after it is never heard, so the section fails, and the amplifier
// holds the image only when its UpdateEnd got through.
TEST_F(DfuJob, ReadsFailingFromARequestOnEndWithWhatTheAmplifierDid) {
  const struct {
    const char* name;
    int nth;  // the write from which reads fail: 1 UpdateStart, 2 to 9 the packets, 10 UpdateEnd
    int32_t result;
    bool kept;
  } rows[] = {
      {"from the start", 1, kResultUpdateFailed, false},
      {"from the fourth packet", 5, kResultUpdateFailed, false},
      {"from the end", 10, kResultUpdateFailed, true},
  };
  const std::vector<uint8_t> application = pattern(256);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    open(SimAmp::Model::halbrinLtx);
    pumpStepMs_ = 50;
    SimBus::failReadsFromWrite(amplifier_->handle(), row.nth);
    EXPECT_EQ(send(application, kSectionApplication), row.result);
    expectKept(*amplifier_, kSectionApplication, application, row.kept);
    close();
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
