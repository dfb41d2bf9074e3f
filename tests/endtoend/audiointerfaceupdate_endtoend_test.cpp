// The audio interface's firmware update as the user meets it: the running
// application with the real ampbridge on the simulated USB bus. The unit
// (1ED8:0049) is plugged and listed with its versions; its update button is
// pressed and the question answered; the unit reboots into its bootloader
// (1ED8:004A), takes the plug-in's 375,496-byte image, is asked back into its
// application and comes back with the new version. A unit pulled out in any
// phase ends the update with a failure the user is told, and the application
// goes on; of two units of one model only the chosen one is touched.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <simbus/dfudevice.h>
#include <simbus/usb.h>

#include "audiointerfaceupdatetest.h"

namespace {

namespace bus = SimBus::Usb;
using namespace EndToEnd::AudioInterface;
using EndToEnd::alertTexts;
using EndToEnd::AudioInterfaceUnit;
using EndToEnd::OnEveryPass;
using EndToEnd::parameterText;

TEST_F(AudioInterfaceUpdateEndToEnd, APluggedUnitIsUpdatedAndComesBackInItsApplicationWithTheNewVersion) {
  start();
  // The unit takes a few milliseconds over each block, so the download lasts
  // long enough for its share to be seen between the driver's looks at it.
  const auto unit = plug(1, u"PIO0001", [](bus::DfuDevice::Options& options) {
    options.busyPolls = 1;
    options.busyPollTimeoutMs = 3;
  });
  ASSERT_TRUE(runUntil([&] { return listedItem("PIO0001") != nullptr; })) << "the unit was not listed";
  NetworkItem* item = listedItem("PIO0001");
  EXPECT_EQ(parameterText(*item, NetworkItem::kNameTag), kName);
  // The unit's release number, and the version of the image the plug-in
  // carries for its model.
  EXPECT_EQ(parameterText(*item, kInstalledVersionTag), "v1.03");
  const std::string offered = parameterText(*item, kUpdateVersionTag);
  EXPECT_EQ(offered, "v1.04");

  pressUpdate(item);
  ASSERT_TRUE(runUntil(resultShown)) << ::testing::PrintToString(alertTexts());
  EXPECT_EQ(alertTexts().front(), std::string(kQuestion) + "\n\nInstalled version: v1.03\nNew version: v1.04\n");
  EXPECT_EQ(alertTexts().back(), kSuccess) << ::testing::PrintToString(alertTexts());

  // One step, whose share of the image shows as it goes.
  const std::vector<QEL::PresenterRecord> progress = EndToEnd::presented(QEL::PresenterRequest::kProgress);
  EXPECT_TRUE(std::any_of(progress.begin(), progress.end(), [](const QEL::PresenterRecord& record) {
    return std::string(record.text) == "Step 1 of 1" && record.style > 0;
  })) << ::testing::PrintToString(EndToEnd::progressTexts());

  const std::vector<uint8_t> image = pluginImage();
  ASSERT_EQ(image.size(), kImageSize);
  const bus::Bytes flash = unit->firmware().flash(0);
  EXPECT_EQ(flash.size(), kImageSize);
  EXPECT_TRUE(flash == image) << "the unit's flash differs from the plug-in's image";
  // The image is a TL image: the bootloader was given its metadata header
  // and asked whether it fits target 0 before any block went.
  const std::optional<bus::Bytes> header = sentMetadataHeader(unit->firmware());
  EXPECT_TRUE(header && *header == metadataHeaderOf(image)) << "the image was not announced";
  EXPECT_TRUE(askedIntoBootloader(unit->firmware()));
  EXPECT_EQ(unit->firmware().reboots(), 2) << "into its bootloader and back, once each";
  EXPECT_TRUE(askedBackIntoApplicationAfterDownload(unit->firmware()))
      << "the bootloader was never asked to start the new firmware";
  EXPECT_EQ(unit->firmware().mode(), bus::DfuDevice::Mode::application);
  EXPECT_EQ(bus::productId(unit->usb()), AudioInterfaceUnit::kApplicationProductId);

  // Listed again, as the one unit, with the version it now runs.
  ASSERT_TRUE(runUntil([&] {
    NetworkItem* again = listedItem("PIO0001");
    return again != nullptr && parameterText(*again, kInstalledVersionTag) == offered;
  })) << "installed version listed: "
      << (listedItem("PIO0001") ? parameterText(*listedItem("PIO0001"), kInstalledVersionTag) : "<not listed>");
  EXPECT_EQ(countListed(), 1);
}

// A phase of the update and how the unit is pulled out in it: when the
// unit is in the phase (asked on the main loop's passes), or at the 41st
// block of the download.
struct Phase {
  const char* name;
  void (*adjust)(bus::DfuDevice::Options&);
  bool (*reached)(const AudioInterfaceUnit&);
  bool pullAtBlock40 = false;
};

// The unit takes long to come back in its bootloader, so the pass that pulls
// it out comes first however slowly the loop runs (a sanitized build under
// load took longer than 200 ms, and the unit was then pulled out downloading).
const Phase kRebootWait{"waiting for the bootloader",
                        [](bus::DfuDevice::Options& options) { options.rebootDelayMs = 3000; },
                        [](const AudioInterfaceUnit& unit) { return askedIntoBootloader(unit.firmware()); }};
const Phase kDownload{"downloading", nullptr, nullptr, true};
const Phase kManifestation{"manifesting",
                           [](bus::DfuDevice::Options& options) {
                             options.manifestPolls = 20;
                             options.manifestPollTimeoutMs = 5000;
                           },
                           [](const AudioInterfaceUnit& unit) {
                             const bus::DfuState state = unit.firmware().state();
                             return state == bus::DfuState::manifestSync || state == bus::DfuState::manifest;
                           }};
const Phase kReturnWait{"waiting for the application",
                        [](bus::DfuDevice::Options& options) { options.rebootDelayMs = 200; },
                        [](const AudioInterfaceUnit& unit) {
                          return askedBackIntoApplicationAfterDownload(unit.firmware());
                        }};

class AudioInterfacePulledOut : public AudioInterfaceUpdateEndToEnd {
 protected:
  // Plugs a unit at the port, updates it and pulls it out in the phase;
  // the result the user was told, once the update ended and the unit left
  // the list.
  std::string pullOutDuring(const Phase& phase, uint8_t port) {
    QELGetHeadlessPresenter()->clear();
    const std::string serial = "PIO000" + std::string(1, char('0' + port));
    const auto unit = plug(port, std::u16string(serial.begin(), serial.end()), phase.adjust);
    if (!runUntil([&] { return listedItem(serial) != nullptr; })) return "<the unit was not listed>";
    if (phase.pullAtBlock40) {
      bus::Fault pull;
      pull.match.request = bus::DfuRequest::dnload;
      pull.match.requestType = 0x21;
      pull.action = bus::Fault::Action::unplug;
      pull.skip = 40;
      bus::addFault(unit->usb(), pull);
    }
    bool pulled = phase.pullAtBlock40;
    OnEveryPass puller([&] {
      if (pulled || phase.reached == nullptr || !phase.reached(*unit)) return;
      pulled = true;
      bus::unplug(unit->usb());
    });
    pressUpdate(listedItem(serial));
    if (!runUntil(resultShown, 30)) return "<the update did not end>";
    EXPECT_FALSE(bus::plugged(unit->usb())) << "the unit was never pulled out in this phase";
    EXPECT_EQ(QELGetGUI()->countModalRuns(), 0);
    EXPECT_TRUE(runUntil([&] { return listedItem(serial) == nullptr; })) << "a pulled unit stays listed";
    return alertTexts().back();
  }
};

// Pulled out before the image is in, the update ends with the failure of its
// phase, no dialog stays open, the unit leaves the list and the application
// goes on (a unit plugged afterwards is listed). A unit that never shows up
// in its bootloader is waited for the SDK's five minutes, in plug-in time.
TEST_F(AudioInterfacePulledOut, BeforeTheImageIsInTheUpdateFailsAndTheApplicationGoesOn) {
  // Each failure names the device.
  const std::string notConnected = "Pellor I/O: Could not connect to the device.";
  const std::string neverInBootloader =
      "Pellor I/O: Please wait for the device driver installation to finish, then re-plug the device and try again.";
  const std::vector<std::pair<const Phase*, std::string>> cases = {
      {&kRebootWait, neverInBootloader},
      {&kDownload, notConnected},
      {&kManifestation, notConnected},
  };
  start(kPluginTimeSpeed);
  uint8_t port = 1;
  for (const auto& [phase, told] : cases) {
    SCOPED_TRACE(phase->name);
    EXPECT_EQ(pullOutDuring(*phase, port++), told);
  }
  const auto later = plug(9, u"PIO0009");
  EXPECT_TRUE(runUntil([&] { return listedItem("PIO0009") != nullptr; }));
}

// Pulled out after it took the image and was asked to start it, the unit
// never comes back: nothing shows that the new firmware runs, so the user
// must not be told that the update succeeded.
TEST_F(AudioInterfacePulledOut, AUnitThatNeverComesBackIsNotReportedAsUpdated) {
  start(kPluginTimeSpeed);
  const std::string told = pullOutDuring(kReturnWait, 1);
  EXPECT_TRUE(isFailureText(told)) << told;
}

// Two units of the one model: the one whose button was pressed takes the
// image, whether it was plugged first or last and whatever its place on the
// bus; the other keeps its firmware, is never rebooted and stays listed.
TEST_F(AudioInterfaceUpdateEndToEnd, OfTwoUnitsOfOneModelOnlyTheChosenOneIsUpdated) {
  struct Case {
    const char* name;
    uint8_t chosenPort;
    uint8_t otherPort;
    bool chosenPluggedFirst;
  };
  const std::vector<Case> cases = {
      {"the one plugged last, at the higher port", 5, 3, false},
      {"the one plugged first, at the higher port", 5, 3, true},
  };
  start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bus::reset();
    ASSERT_TRUE(runUntil([&] { return countListed() == 0; }));
    QELGetHeadlessPresenter()->clear();
    std::unique_ptr<AudioInterfaceUnit> chosen;
    std::unique_ptr<AudioInterfaceUnit> other;
    if (c.chosenPluggedFirst) chosen = plug(c.chosenPort, u"PIO0001");
    other = plug(c.otherPort, u"PIO0002");
    if (!c.chosenPluggedFirst) chosen = plug(c.chosenPort, u"PIO0001");
    ASSERT_TRUE(runUntil([&] { return listedItem("PIO0001") != nullptr && listedItem("PIO0002") != nullptr; }));
    const std::string offered = parameterText(*listedItem("PIO0001"), kUpdateVersionTag);
    const std::string installedBefore = parameterText(*listedItem("PIO0002"), kInstalledVersionTag);

    pressUpdate(listedItem("PIO0001"));
    ASSERT_TRUE(runUntil(resultShown)) << ::testing::PrintToString(alertTexts());
    EXPECT_EQ(alertTexts().back(), kSuccess);

    EXPECT_TRUE(chosen->firmware().flash(0) == pluginImage());
    EXPECT_TRUE(other->firmware().flash(0).empty()) << "the other unit took the image";
    EXPECT_EQ(other->firmware().reboots(), 0) << "the other unit was rebooted";
    EXPECT_FALSE(askedIntoBootloader(other->firmware()));
    EXPECT_TRUE(runUntil([&] {
      NetworkItem* updated = listedItem("PIO0001");
      return updated != nullptr && parameterText(*updated, kInstalledVersionTag) == offered;
    }));
    ASSERT_NE(listedItem("PIO0002"), nullptr);
    EXPECT_EQ(parameterText(*listedItem("PIO0002"), kInstalledVersionTag), installedBefore);
    EXPECT_EQ(countListed(), 2);
  }
}

}  // namespace
