// The amplifier road as the user meets it: the running application with the
// real HID service plug-in (devwatch) over the simulated HID bus and the real
// ampbridge (its variant with generated images of the real sizes), and
// simulated amplifiers in their bootloader on that bus.
//
// The main loop runs on a virtual clock that moves by each wait's time-out
// when nothing is ready, so the families' poll (every half second) comes
// after a few real milliseconds; the plug-in keeps real time, which the
// amplifier's prompt answers make short.
#include <poll.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "application/applicationclasses.h"
#include "devicelist/gbxdevicelistitem.h"
#include "inprocessapplication.h"
#include "network/networkitem.h"
#include "network/networkitemcollection.h"
#include "qel/gui.h"
#include "qel/presenter.h"
#include "qel/system.h"
#include "simamplifier/amplifier.h"
#include "simbus/simbus.h"
#include "userview.h"

namespace {

using namespace Gearbay;
using namespace EndToEnd;

// The main loop's clock: virtual, moved on by the waits; the updater's
// worker reads it too when it posts.
std::atomic<int64_t> virtualNow = 0;
int64_t readVirtualClock(void*) { return virtualNow; }
// Looks at the descriptors for a tenth of a real millisecond at most, so the
// threads of the update get the processor; when none is ready the wait's
// time-out has passed.
int waitBriefly(void*, void* descriptors, int count, int timeout) {
  const timespec brief{0, timeout == 0 ? 0 : 100000};
  const int ready = ::ppoll(static_cast<pollfd*>(descriptors), nfds_t(count), &brief, nullptr);
  if (ready == 0 && timeout > 0) virtualNow += timeout;
  return ready;
}
// How often the tests look at a running update, in virtual time: the loop's
// clock moves by at most this much per pass while they look.
constexpr int kWatchPeriodMs = 20;

constexpr const char* kUpdated =
    "The firmware has been updated successfully.\n\nPlease turn your device off and then on again.";
// A failure names the device: the user may have more than one.
std::string notUpdated(const std::string& device) {
  return device + ": The firmware update has not been successful.\nPlease restart your device and retry to update.";
}

std::vector<uint8_t> readFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The bytes as the bootloader receives them: in whole packets of 32 bytes,
// the last one filled with zeros.
std::vector<uint8_t> padded(std::vector<uint8_t> bytes) {
  bytes.resize((bytes.size() + 31) / 32 * 32, 0);
  return bytes;
}

std::vector<uint8_t> testImage(const char* name) { return readFile(std::filesystem::path(TEST_IMAGES) / name); }

// The progress dialog's step texts, each once, in the order shown.
std::vector<std::string> stepTexts() {
  std::vector<std::string> steps;
  for (const std::string& text : progressTexts()) {
    if (text.rfind("Step ", 0) == 0 && std::find(steps.begin(), steps.end(), text) == steps.end()) {
      steps.push_back(text);
    }
  }
  return steps;
}

// Byte for byte what the amplifier's slots hold after an update of the
// application, of the preset bank (a file per slot from 100) and of the
// footswitch image (a block of 4096 bytes per slot from 200).
void expectApplicationStored(const SimAmp::Amplifier& amplifier, const char* image) {
  const std::optional<std::vector<uint8_t>> stored = amplifier.slot(0);
  ASSERT_TRUE(stored.has_value());
  const std::vector<uint8_t> expected = padded(testImage(image));
  ASSERT_EQ(stored->size(), expected.size());
  EXPECT_TRUE(*stored == expected) << "the application slot differs from " << image;
}

void expectPresetsStored(const SimAmp::Amplifier& amplifier, const char* bank) {
  for (int i = 0; i < 100; ++i) {
    const std::string name = (i < 10 ? "0" : "") + std::to_string(i) + ".preset";
    const std::optional<std::vector<uint8_t>> stored = amplifier.slot(uint32_t(100 + i));
    ASSERT_TRUE(stored.has_value()) << name;
    EXPECT_TRUE(*stored == padded(readFile(std::filesystem::path(TEST_PRESETS) / bank / name))) << name;
  }
}

void expectFootswitchStored(const SimAmp::Amplifier& amplifier, const char* image) {
  const std::vector<uint8_t> expected = padded(testImage(image));
  const size_t blocks = (expected.size() + 4095) / 4096;
  for (size_t i = 0; i < blocks; ++i) {
    const std::optional<std::vector<uint8_t>> stored = amplifier.slot(uint32_t(200 + i));
    ASSERT_TRUE(stored.has_value()) << "block " << i;
    const size_t from = i * 4096;
    const std::vector<uint8_t> block(expected.begin() + long(from),
                                     expected.begin() + long(std::min(expected.size(), from + 4096)));
    EXPECT_TRUE(*stored == block) << "block " << i;
  }
  EXPECT_FALSE(amplifier.slot(uint32_t(200 + blocks)).has_value());
}

// What passed between the host and the amplifier, in order.
std::vector<std::string> transcriptTexts(const SimAmp::Amplifier& amplifier) {
  std::vector<std::string> texts;
  for (const SimAmp::TranscriptEntry& entry : amplifier.transcript()) texts.push_back(entry.text);
  return texts;
}

bool said(const SimAmp::Amplifier& amplifier, const std::string& text) {
  const std::vector<std::string> texts = transcriptTexts(amplifier);
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

class AmplifierUpdateEndToEnd : public EndToEnd::InProcessApplicationTest {
 protected:
  AmplifierUpdateEndToEnd()
      : InProcessApplicationTest({AMPBRIDGE_TESTIMAGES_HWACCESS, {GEARBAY_DEVWATCH_PLUGIN}}) {}

  void SetUp() override {
    SimBus::reset();
    // The clock goes on from where the last test left it: what the loop and
    // the post queue keep from one test to the next must not find it gone back.
    QELSetTickFunction(readVirtualClock, nullptr);
    QELGetGUI()->reset();
    QELGetGUI()->setWaitFunction(&waitBriefly, nullptr);
    ApplicationClasses::registerClasses();
    InProcessApplicationTest::SetUp();
  }

  void TearDown() override {
    // The HID service stays loaded from one test to the next and remembers
    // the devices it has told of: it is told of their removal while it runs,
    // so the next test's amplifiers are new to it.
    if (started) {
      for (const std::unique_ptr<SimAmp::Amplifier>& amplifier : amplifiers) amplifier->unplug();
      EXPECT_TRUE(runUntil([&] { return listed().empty(); })) << ::testing::PrintToString(listed());
    }
    InProcessApplicationTest::TearDown();
    amplifiers.clear();
    ApplicationClasses::unregisterClasses();
    QELGetGUI()->setWaitFunction(nullptr, nullptr);
    QELSetTickFunction(nullptr, nullptr);
    QELGetGUI()->reset();
    SimBus::reset();
  }

  SimAmp::Amplifier& plug(SimAmp::Model model, const wchar_t* serial, const char* path) {
    amplifiers.push_back(std::make_unique<SimAmp::Amplifier>(model, serial, path));
    // As some units do, it takes only whole 64-byte output reports.
    amplifiers.back()->requireFullOutputReports(true);
    amplifiers.back()->plug();
    return *amplifiers.back();
  }

  // Main-loop passes until done answers true or a real minute passed (an
  // update of the largest image takes a few seconds).
  template <class Done>
  static bool runUntil(Done done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done() && std::chrono::steady_clock::now() < end) QELGetGUI()->runPass(-1);
    return done();
  }

  // Each listed item as "name [device id]: installed / available".
  std::vector<std::string> listed() const {
    std::vector<std::string> texts;
    for (int i = 0; i < page->getItems().countItems(); ++i) {
      const NetworkItem& item = *page->getItems().getItem(i);
      texts.push_back(parameterText(item, NetworkItem::kNameTag) + " [" +
                      utf8(item.getDescription().getPersistentId()) + "]: " +
                      parameterText(item, GBXDeviceListItem::kInstalledVersionTag) + " / " +
                      parameterText(item, GBXDeviceListItem::kUpdateVersionTag));
    }
    std::sort(texts.begin(), texts.end());
    return texts;
  }

  NetworkItem* itemOf(const std::string& deviceId) const {
    for (int i = 0; i < page->getItems().countItems(); ++i) {
      NetworkItem* item = page->getItems().getItem(i);
      if (utf8(item->getDescription().getPersistentId()) == deviceId) return item;
    }
    return nullptr;
  }

  // The user presses the item's update button and says yes to its question.
  void update(const std::string& deviceId) {
    NetworkItem* item = itemOf(deviceId);
    ASSERT_NE(item, nullptr) << deviceId << " is not listed";
    const std::string question =
        "Do you want to update the firmware of " + parameterText(*item, NetworkItem::kNameTag) + "?";
    QELGetHeadlessPresenter()->addAnswer(QEL::PresenterRequest::kAlert, question.c_str(), QEL::AlertResult::kYes);
    QEL::IParameter* button = item->findParameterByTag(GBXDeviceListItem::kUpdateFirmwareTag);
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isEnabled());
    QEL::Variant toggled;
    toggled.setInt(button->getValue().asBool() ? 0 : 1);
    button->setValue(toggled, true);
  }

  // Until the update's result is shown after its question and notice, and
  // its dialog has closed: what the result said.
  static std::string runUntilTheResult() {
    if (!runUntil([] { return alertTexts().size() >= 3 && QELGetGUI()->countModalRuns() == 0; })) {
      return "<no result: " + ::testing::PrintToString(alertTexts()) + ">";
    }
    return alertTexts().back();
  }

  std::vector<std::unique_ptr<SimAmp::Amplifier>> amplifiers;
};

// Present at the start or plugged later, each amplifier is listed under its
// own serial with the version the plug-in carries for its model; the
// amplifier does not tell its own, so none is shown as installed. Unplugged,
// it leaves the list.
TEST_F(AmplifierUpdateEndToEnd, AmplifiersAreListedWithTheirVersionsAndLeaveWhenUnplugged) {
  plug(SimAmp::Model::halbrinLtx, L"LTX-1", "/dev/hidraw3");
  start();
  ASSERT_TRUE(runUntil([&] { return listed().size() == 1; })) << ::testing::PrintToString(listed());
  EXPECT_EQ(listed(), (std::vector<std::string>{"Halbrin LTX [LTX-1]:  / 1.0.18"}));
  // Its bootloader was asked whether it is there, and answered.
  ASSERT_TRUE(runUntil([&] { return said(*amplifiers[0], "deviceDetectResponse alive=true"); }))
      << ::testing::PrintToString(transcriptTexts(*amplifiers[0]));

  SimAmp::Amplifier& micro = plug(SimAmp::Model::halbrinMicroPlus, L"MICRO-1", "/dev/hidraw4");
  plug(SimAmp::Model::brisavelII, L"BRIS-1", "/dev/hidraw5");
  ASSERT_TRUE(runUntil([&] { return listed().size() == 3; })) << ::testing::PrintToString(listed());
  EXPECT_EQ(listed(), (std::vector<std::string>{"Brisavel II [BRIS-1]:  / 1.0.8",
                                                "Halbrin LTX [LTX-1]:  / 1.0.18",
                                                "Halbrin Micro Plus [MICRO-1]:  / 1.1.11"}));

  micro.unplug();
  ASSERT_TRUE(runUntil([&] { return listed().size() == 2; })) << ::testing::PrintToString(listed());
  EXPECT_EQ(listed(), (std::vector<std::string>{"Brisavel II [BRIS-1]:  / 1.0.8",
                                                "Halbrin LTX [LTX-1]:  / 1.0.18"}));
}

// The whole road: the update button's question, the steps of application,
// presets and footswitch in the progress dialog, the result that asks for a
// power cycle; the amplifier holds every image byte for byte, and after its
// reboot runs the new version and is listed again.
TEST_F(AmplifierUpdateEndToEnd, AnUpdateSendsEverySectionAndTheRebootedAmplifierIsListedAgain) {
  SimAmp::Amplifier& amplifier = plug(SimAmp::Model::halbrinLtx, L"LTX-1", "/dev/hidraw3");
  start();
  ASSERT_TRUE(runUntil([&] { return itemOf("LTX-1") != nullptr; }));
  QELGetHeadlessPresenter()->clear();

  ASSERT_NO_FATAL_FAILURE(update("LTX-1"));
  ASSERT_EQ(runUntilTheResult(), kUpdated);

  EXPECT_EQ(stepTexts(), (std::vector<std::string>{"Step 1 of 3: Application", "Step 2 of 3: Presets",
                                                   "Step 3 of 3: Footswitch"}));
  expectApplicationStored(amplifier, "halbrin-ltx-application.bin");
  expectPresetsStored(amplifier, "halbrin-ltx-presets");
  expectFootswitchStored(amplifier, "halbrin-ltx-footswitch.bin");

  amplifier.reboot();
  EXPECT_EQ(amplifier.installedVersion(), (SimAmp::Version{1, 0, 18}));
  ASSERT_TRUE(runUntil([&] { return said(amplifier, "rebooting") && listed().size() == 1 &&
                                    amplifier.transcript().back().text == "deviceDetectResponse alive=true"; }))
      << ::testing::PrintToString(listed());
  EXPECT_EQ(listed(), (std::vector<std::string>{"Halbrin LTX [LTX-1]:  / 1.0.18"}));
}

// The models that take the application's CRC in a last data packet: their
// sections sent in turn, and the new version running after the reboot.
struct LastPacketModel {
  const char* name;
  SimAmp::Model model;
  std::vector<std::string> steps;
  const char* application;
  const char* presets;  // unpacked bank, or null for a model without one
  SimAmp::Version version;
};

void PrintTo(const LastPacketModel& model, std::ostream* out) { *out << model.name; }

class LastPacketModelUpdate : public AmplifierUpdateEndToEnd, public ::testing::WithParamInterface<LastPacketModel> {};

TEST_P(LastPacketModelUpdate, SendsItsSectionsAndRunsTheNewVersion) {
  const LastPacketModel& model = GetParam();
  SimAmp::Amplifier& amplifier = plug(model.model, L"UNIT-1", "/dev/hidraw4");
  start();
  ASSERT_TRUE(runUntil([&] { return itemOf("UNIT-1") != nullptr; }));
  QELGetHeadlessPresenter()->clear();

  ASSERT_NO_FATAL_FAILURE(update("UNIT-1"));
  ASSERT_EQ(runUntilTheResult(), kUpdated);

  EXPECT_EQ(stepTexts(), model.steps);
  expectApplicationStored(amplifier, model.application);
  if (model.presets != nullptr) expectPresetsStored(amplifier, model.presets);
  EXPECT_FALSE(amplifier.slot(model.presets != nullptr ? 200 : 100).has_value());
  amplifier.reboot();
  EXPECT_EQ(amplifier.installedVersion(), model.version);
}

INSTANTIATE_TEST_SUITE_P(
    EachModel, LastPacketModelUpdate,
    ::testing::Values(LastPacketModel{"HalbrinMicroPlus", SimAmp::Model::halbrinMicroPlus,
                                      {"Step 1 of 2: Application", "Step 2 of 2: Presets"},
                                      "halbrin-micro-plus-application.bin", "halbrin-micro-plus-presets", {1, 1, 11}},
                      LastPacketModel{"BrisavelII", SimAmp::Model::brisavelII, {"Step 1 of 1: Application"},
                                      "brisavel-ii-application.bin", nullptr, {1, 0, 8}}),
    [](const ::testing::TestParamInfo<LastPacketModel>& param) { return std::string(param.param.name); });

// The amplifier refuses the application's CRC: the update fails with the
// clear text, nothing is kept, and the device stays listed; the user's
// retry on the same device goes through.
TEST_F(AmplifierUpdateEndToEnd, ARefusedUpdateFailsClearlyAndARetryGoesThrough) {
  SimAmp::Amplifier& amplifier = plug(SimAmp::Model::brisavelII, L"BRIS-1", "/dev/hidraw5");
  start();
  ASSERT_TRUE(runUntil([&] { return itemOf("BRIS-1") != nullptr; }));
  QELGetHeadlessPresenter()->clear();
  amplifier.arm(SimAmp::Request::updateEnd, 1, SimAmp::Fault{SimAmp::Fault::Kind::status,
                                                             SimAmp::Status::invalidCrc});

  ASSERT_NO_FATAL_FAILURE(update("BRIS-1"));
  ASSERT_EQ(runUntilTheResult(), notUpdated("Brisavel II"));
  EXPECT_FALSE(amplifier.slot(0).has_value());
  EXPECT_EQ(listed(), (std::vector<std::string>{"Brisavel II [BRIS-1]:  / 1.0.8"}));

  QELGetHeadlessPresenter()->clear();
  ASSERT_NO_FATAL_FAILURE(update("BRIS-1"));
  ASSERT_EQ(runUntilTheResult(), kUpdated);
  expectApplicationStored(amplifier, "brisavel-ii-application.bin");
}

// The same refusal with every input report delivered twice (a hub that
// repeats reports), and with the Success of the CRC packet arriving after
// its wait and the refusal later still: a Success left over from a packet
// never passes for the acceptance of the refused image.
enum class Answers { twice, late };

class ARefusedUpdate : public AmplifierUpdateEndToEnd, public ::testing::WithParamInterface<Answers> {};

TEST_P(ARefusedUpdate, FailsClearlyWhateverHappensToTheAnswers) {
  SimAmp::Amplifier& amplifier = plug(SimAmp::Model::brisavelII, L"BRIS-1", "/dev/hidraw5");
  start();
  ASSERT_TRUE(runUntil([&] { return itemOf("BRIS-1") != nullptr; }));
  QELGetHeadlessPresenter()->clear();
  if (GetParam() == Answers::twice) {
    SimBus::repeatInput(amplifier.handle(), true);
    amplifier.arm(SimAmp::Request::updateEnd, 1,
                  SimAmp::Fault{SimAmp::Fault::Kind::status, SimAmp::Status::invalidCrc});
  } else {
    const int crcPacket = int((testImage("brisavel-ii-application.bin").size() + 31) / 32) + 1;
    amplifier.arm(SimAmp::Request::updateData, crcPacket,
                  SimAmp::Fault{SimAmp::Fault::Kind::late, SimAmp::Status::success, 1200});
    amplifier.arm(SimAmp::Request::updateEnd, 1,
                  SimAmp::Fault{SimAmp::Fault::Kind::status, SimAmp::Status::invalidCrc, 3000});
  }

  ASSERT_NO_FATAL_FAILURE(update("BRIS-1"));
  EXPECT_EQ(runUntilTheResult(), notUpdated("Brisavel II"));
  // Late, the CRC packet's answer may end the update before its UpdateEnd goes.
  if (GetParam() == Answers::twice) {
    EXPECT_TRUE(said(amplifier, "updateStatus InvalidCrc"));
  }
  EXPECT_FALSE(amplifier.slot(0).has_value());
}

INSTANTIATE_TEST_SUITE_P(Answers, ARefusedUpdate, ::testing::Values(Answers::twice, Answers::late),
                         [](const ::testing::TestParamInfo<Answers>& param) {
                           return std::string(param.param == Answers::twice ? "EveryReportTwice" : "LateAnswers");
                         });

// An amplifier that takes the start of an update and then answers nothing:
// the update fails with the clear text well within a minute, not after the
// whole image, and the window goes on answering meanwhile: the main loop's
// timers keep coming while the update's packets wait for their answers.
TEST_F(AmplifierUpdateEndToEnd, ASilentAmplifierFailsItsUpdateSoonAndTheWindowKeepsAnswering) {
  SimAmp::Amplifier& amplifier = plug(SimAmp::Model::brisavelII, L"BRIS-1", "/dev/hidraw5");
  start();
  ASSERT_TRUE(runUntil([&] { return itemOf("BRIS-1") != nullptr; }));
  QELGetHeadlessPresenter()->clear();
  amplifier.arm(SimAmp::Request::updateStart, 1, SimAmp::Fault{SimAmp::Fault::Kind::fallsSilent});

  using Clock = std::chrono::steady_clock;
  std::optional<Clock::time_point> lastPass;
  Clock::duration longestGap{};
  int passesDuringUpdate = 0;
  OnEveryPass watch([&] {
    if (QELGetGUI()->countModalRuns() == 0) return;
    const Clock::time_point now = Clock::now();
    if (lastPass) longestGap = std::max(longestGap, now - *lastPass);
    lastPass = now;
    ++passesDuringUpdate;
  }, kWatchPeriodMs);
  // A main loop stuck behind the update never gets to look at the clock: past
  // the minute, the amplifier is pulled out so that the test can end.
  std::mutex watchdogLock;
  std::condition_variable watchdogWake;
  bool ended = false;
  std::atomic<bool> pulledOut = false;
  std::thread watchdog([&] {
    std::unique_lock lock(watchdogLock);
    if (!watchdogWake.wait_for(lock, std::chrono::seconds(60), [&] { return ended; })) {
      pulledOut = true;
      amplifier.unplug();
    }
  });
  const Clock::time_point began = Clock::now();
  ASSERT_NO_FATAL_FAILURE(update("BRIS-1"));
  const std::string result = runUntilTheResult();
  {
    std::lock_guard lock(watchdogLock);
    ended = true;
  }
  watchdogWake.notify_all();
  watchdog.join();
  EXPECT_FALSE(pulledOut) << "no result within a minute";
  EXPECT_EQ(result, notUpdated("Brisavel II"));
  EXPECT_LT(Clock::now() - began, std::chrono::seconds(60));

  int packets = 0;
  for (const std::string& text : transcriptTexts(amplifier)) packets += text.rfind("updateData", 0) == 0;
  EXPECT_LT(packets, 100) << "packets sent to a silent amplifier";
  EXPECT_FALSE(amplifier.slot(0).has_value());
  const auto longestMs = std::chrono::duration_cast<std::chrono::milliseconds>(longestGap).count();
  RecordProperty("longestPassGapMs", std::to_string(longestMs));
  EXPECT_GT(passesDuringUpdate, 1);
  // A pass that waited for the amplifier's 1 s read would take most of it.
  EXPECT_LT(longestMs, 700) << "the longest wait between two main-loop passes during the update";
}

// A second unit of the same model plugged while the first one updates is a
// device of its own: listed under its own serial, never sent anything of
// the update, and the first one's update goes on to its end.
TEST_F(AmplifierUpdateEndToEnd, ASecondUnitPluggedMidUpdateStaysItsOwnDevice) {
  SimAmp::Amplifier& first = plug(SimAmp::Model::halbrinLtx, L"LTX-1", "/dev/hidraw3");
  start();
  ASSERT_TRUE(runUntil([&] { return itemOf("LTX-1") != nullptr; }));
  QELGetHeadlessPresenter()->clear();

  SimAmp::Amplifier* second = nullptr;
  bool listedMidUpdate = false;
  OnEveryPass plugSecond([&] {
    if (QELGetGUI()->countModalRuns() == 0) return;
    if (second == nullptr && said(first, "updateData packet 1000 (32 bytes)")) {
      second = &plug(SimAmp::Model::halbrinLtx, L"LTX-2", "/dev/hidraw4");
    } else if (second != nullptr && !listedMidUpdate) {
      listedMidUpdate = itemOf("LTX-2") != nullptr;
    }
  }, kWatchPeriodMs);
  ASSERT_NO_FATAL_FAILURE(update("LTX-1"));
  ASSERT_EQ(runUntilTheResult(), kUpdated);

  ASSERT_NE(second, nullptr) << "the update ended before the second unit was plugged";
  EXPECT_TRUE(listedMidUpdate) << "listed while the first unit updated";
  EXPECT_EQ(listed(), (std::vector<std::string>{"Halbrin LTX [LTX-1]:  / 1.0.18", "Halbrin LTX [LTX-2]:  / 1.0.18"}));
  EXPECT_TRUE(said(*second, "deviceDetectResponse alive=true"));
  for (const std::string& text : transcriptTexts(*second)) {
    EXPECT_EQ(text.rfind("update", 0), std::string::npos) << "the second unit was sent " << text;
  }
  EXPECT_FALSE(second->slot(0).has_value());
  expectApplicationStored(first, "halbrin-ltx-application.bin");
  expectFootswitchStored(first, "halbrin-ltx-footswitch.bin");
}

// Unplugged at each phase of an update: the update fails with a clear text,
// its dialog closes, the amplifier leaves the list and nothing of the
// section it was sending is kept; the application goes on, and lists the
// amplifier again when it comes back.
struct UnplugCase {
  const char* phase;
  SimAmp::Request request;
  int nth;            // the request of that kind that finds the amplifier gone
  int sectionsStored;  // application, presets, footswitch: how many went through before
};

void PrintTo(const UnplugCase& unplugged, std::ostream* out) { *out << unplugged.phase; }

class AmplifierUnpluggedMidUpdate : public AmplifierUpdateEndToEnd,
                                    public ::testing::WithParamInterface<UnplugCase> {};

TEST_P(AmplifierUnpluggedMidUpdate, FailsClearlyAndTheApplicationGoesOn) {
  const UnplugCase& unplugged = GetParam();
  SimAmp::Amplifier& amplifier = plug(SimAmp::Model::halbrinLtx, L"LTX-1", "/dev/hidraw3");
  start();
  ASSERT_TRUE(runUntil([&] { return itemOf("LTX-1") != nullptr; }));
  QELGetHeadlessPresenter()->clear();
  amplifier.arm(unplugged.request, unplugged.nth, SimAmp::Fault{SimAmp::Fault::Kind::unplug});

  ASSERT_NO_FATAL_FAILURE(update("LTX-1"));
  EXPECT_EQ(runUntilTheResult(), notUpdated("Halbrin LTX"));
  EXPECT_TRUE(said(amplifier, "unplugged")) << "the fault never fired";
  EXPECT_EQ(amplifier.slot(0).has_value(), unplugged.sectionsStored >= 1);
  EXPECT_EQ(amplifier.slot(100).has_value(), unplugged.sectionsStored >= 2);
  EXPECT_FALSE(amplifier.slot(200).has_value());
  EXPECT_TRUE(runUntil([&] { return listed().empty(); })) << ::testing::PrintToString(listed());

  amplifier.plug();
  ASSERT_TRUE(runUntil([&] { return listed().size() == 1; }));
  EXPECT_EQ(listed(), (std::vector<std::string>{"Halbrin LTX [LTX-1]:  / 1.0.18"}));
}

INSTANTIATE_TEST_SUITE_P(
    EachPhase, AmplifierUnpluggedMidUpdate,
    ::testing::Values(UnplugCase{"ApplicationStart", SimAmp::Request::updateStart, 1, 0},
                      UnplugCase{"ApplicationData", SimAmp::Request::updateData, 2000, 0},
                      UnplugCase{"ApplicationEnd", SimAmp::Request::updateEnd, 1, 0},
                      UnplugCase{"BetweenApplicationAndPresets", SimAmp::Request::updateStart, 2, 1},
                      UnplugCase{"BetweenPresetsAndFootswitch", SimAmp::Request::updateStart, 102, 2}),
    [](const ::testing::TestParamInfo<UnplugCase>& param) { return std::string(param.param.phase); });

}  // namespace
