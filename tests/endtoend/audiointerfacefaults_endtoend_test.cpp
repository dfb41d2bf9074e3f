// The audio interface's update through the application against units and
// images that are not what they should be: an image damaged or meant for
// another target, a bootloader that refuses the image, one that reports a
// failed write in its status, one that never stops being busy, one that
// holds the host to every poll time-out, and one that resets before it
// acknowledges the request to reboot into its bootloader. The user is told
// the truth each time, and the unit keeps nothing it should not.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <simbus/dfudevice.h>
#include <simbus/usb.h>

#include "audiointerfaceupdatetest.h"

namespace {

using namespace EndToEnd::AudioInterface;
using EndToEnd::alertTexts;
using EndToEnd::AudioInterfaceUnit;
using S = bus::DfuState;
using E = bus::DfuStatus;

constexpr size_t kBlockSize = 4096;
constexpr size_t kBlocks = (kImageSize + kBlockSize - 1) / kBlockSize;

size_t countRequests(const bus::DfuDevice& firmware, uint8_t request) {
  const std::vector<bus::DfuDevice::Exchange> exchanges = firmware.exchanges();
  return static_cast<size_t>(std::count_if(exchanges.begin(), exchanges.end(), [&](const auto& exchange) {
    return exchange.setup.request == request && (exchange.setup.requestType & 0x60) != 0;
  }));
}

size_t countInjected(const bus::DfuDevice& firmware, const std::string& prefix) {
  const std::vector<bus::DfuDevice::Exchange> exchanges = firmware.exchanges();
  return static_cast<size_t>(std::count_if(exchanges.begin(), exchanges.end(), [&](const auto& exchange) {
    return exchange.injected.rfind(prefix, 0) == 0 && !exchange.injected.empty();
  }));
}

class AudioInterfaceFaults : public AudioInterfaceUpdateEndToEnd {
 protected:
  void TearDown() override {
    // The plug-in may outlive the test in this process: its image goes back.
    if (replaced_) replaceImage(pluginImage());
    AudioInterfaceUpdateEndToEnd::TearDown();
  }

  // The plug-in carries these bytes as the unit's image from now on.
  bool replaceImage(const std::vector<uint8_t>& bytes) {
    using Replace = bool(const char*, const unsigned char*, int32_t);
    Replace* replace = pluginExport<Replace>("gearbayEndToEndReplaceImage");
    replaced_ = true;
    return replace != nullptr &&
           replace("pellor-io-firmware.bin", bytes.data(), static_cast<int32_t>(bytes.size()));
  }

  // A unit of its own on a bus of its own, listed.
  std::unique_ptr<AudioInterfaceUnit> plugAlone(void (*adjust)(bus::DfuDevice::Options&) = nullptr) {
    bus::reset();
    EXPECT_TRUE(runUntil([&] { return countListed() == 0; }));
    QELGetHeadlessPresenter()->clear();
    auto unit = plug(1, u"PIO0001", adjust);
    EXPECT_TRUE(runUntil([&] { return listedItem("PIO0001") != nullptr; })) << "the unit was not listed";
    return unit;
  }

  // Presses the unit's update button; the result the user was told. The
  // update's progress dialog holds the main loop until the update ends, so
  // an update still running after `seconds` is ended by pulling every unit
  // out (from a timer of that loop) and counts as not ended.
  std::string update(int seconds = 10) {
    if (listedItem("PIO0001") == nullptr) return "<the unit was not listed>";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    bool pulled = false;
    EndToEnd::OnEveryPass watchdog(
        [&] {
          if (pulled || std::chrono::steady_clock::now() < deadline) return;
          pulled = true;
          bus::reset();
        },
        20);
    pressUpdate(listedItem("PIO0001"));
    const bool ended = runUntil(resultShown, seconds + 300);
    if (pulled) return "<the update did not end within " + std::to_string(seconds) + " s>";
    if (!ended) return "<the update did not end>";
    return alertTexts().back();
  }

 private:
  bool replaced_ = false;
};

// An image the loader must refuse (its CRC does not match) or that the
// bootloader refuses when asked whether it fits: nothing is downloaded, the
// unit's flash stays as it was, and the user reads a failure.
// The plug-in's clocks run fast: a failed update waits seconds for the
// unit to come back.
TEST_F(AudioInterfaceFaults, AnImageThatIsDamagedOrDoesNotFitTheUnitIsNeverWritten) {
  struct Case {
    const char* name;
    const char* file;
    std::optional<uint32_t> bootloaderAnswer;  // nullopt: it judges the header itself
    bool reachesTheBootloader;
  };
  const std::vector<Case> cases = {
      {"a bit flipped after the CRC was taken", "pellor-io-firmware-damaged.bin", std::nullopt, false},
      {"built for another target", "pellor-io-firmware-target1.bin", std::nullopt, true},
      {"refused by the bootloader", "pellor-io-firmware.bin", 0x123, true},
  };
  start(kPluginTimeSpeed);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> image = readImage(std::string(TEST_IMAGES) + "/" + c.file);
    ASSERT_EQ(image.size(), kImageSize);
    ASSERT_TRUE(replaceImage(image));
    const auto unit = plugAlone();
    const bus::Bytes before(100, 0x5A);
    unit->firmware().setFlash(0, before);
    if (c.bootloaderAnswer) unit->firmware().setCompatibilityAnswer(0, c.bootloaderAnswer);

    const std::string told = update();
    EXPECT_TRUE(isFailureText(told)) << told;
    EXPECT_EQ(countRequests(unit->firmware(), bus::DfuRequest::dnload), 0u) << "blocks were sent";
    EXPECT_TRUE(unit->firmware().flash(0) == before) << "the unit's flash changed";
    EXPECT_EQ(unit->firmware().manifestations(), 0);
    if (c.reachesTheBootloader) {
      // The image's own metadata header went to the bootloader, which was
      // asked about target 0.
      const std::optional<bus::Bytes> header = sentMetadataHeader(unit->firmware());
      ASSERT_TRUE(header.has_value()) << "the image's header never reached the bootloader";
      EXPECT_TRUE(*header == metadataHeaderOf(image));
      EXPECT_GE(countRequests(unit->firmware(), bus::DfuRequest::checkCompatibility), 1u);
    } else {
      EXPECT_EQ(countRequests(unit->firmware(), bus::DfuRequest::storeMetadataHeader), 0u);
    }
  }
}

// A unit that reports a failed write in bStatus while it names
// dfuDNLOAD-IDLE: the update stops there and fails; the unit keeps the
// blocks before the failed one and never manifests.
// (Fast plug-in clocks, as above.)
TEST_F(AudioInterfaceFaults, AnErrorStatusAfterABlockFailsTheUpdate) {
  struct Case {
    E status;
    uint32_t block;
  };
  const std::vector<Case> cases = {{E::errWrite, 0}, {E::errProg, 40}, {E::errVerify, kBlocks - 1}};
  start(kPluginTimeSpeed);
  const std::vector<uint8_t> image = pluginImage();
  for (const Case& c : cases) {
    SCOPED_TRACE("bStatus " + std::to_string(static_cast<int>(c.status)) + " after block " + std::to_string(c.block));
    const auto unit = plugAlone();
    unit->firmware().failBlockInIdle(c.status, c.block);

    const std::string told = update();
    EXPECT_TRUE(isFailureText(told)) << told;
    EXPECT_EQ(countInjected(unit->firmware(), "block status"), 1u) << "the failed write was not reported once";
    EXPECT_EQ(unit->firmware().manifestations(), 0);
    const bus::Bytes kept = unit->firmware().flash(0);
    EXPECT_EQ(kept.size(), c.block * kBlockSize);
    EXPECT_TRUE(std::equal(kept.begin(), kept.end(), image.begin())) << "the blocks before differ";
    EXPECT_EQ(countRequests(unit->firmware(), bus::DfuRequest::dnload), c.block + 1)
        << "the download went on after the failed block";
  }
}

// A unit that stalls any status request sent before the poll time-out of
// its last reply has passed (on its own steady clock, to the microsecond)
// and asks for 1 ms twice a block and twice in its manifestation: the road,
// on real clocks, waits every time out in full and the update succeeds.
TEST_F(AudioInterfaceFaults, AStrictUnitThatAsksForShortWaitsIsUpdatedInRealTime) {
  start();
  const auto unit = plugAlone([](bus::DfuDevice::Options& options) {
    options.enforcePollTimeout = true;
    options.busyPolls = 2;
    options.busyPollTimeoutMs = 1;
    options.manifestPolls = 2;
    options.manifestPollTimeoutMs = 1;
  });
  const std::string told = update(30);
  EXPECT_EQ(told, kSuccess);
  EXPECT_EQ(countInjected(unit->firmware(), "early status request"), 0u) << "a poll came before its time-out";
  EXPECT_EQ(countInjected(unit->firmware(), "busy"), 2 * kBlocks);
  EXPECT_TRUE(unit->firmware().flash(0) == pluginImage());
}

// A unit that can detach resets into its bootloader before it acknowledges
// the request to go there: the request fails on the wire, but the unit is
// in its bootloader, which is what counts; the update goes on.
TEST_F(AudioInterfaceFaults, AUnitThatResetsBeforeAcknowledgingTheRebootIsUpdated) {
  start();
  const auto unit = plugAlone([](bus::DfuDevice::Options& options) { options.resetBeforeRebootAck = true; });
  const std::string told = update();
  EXPECT_EQ(told, kSuccess);
  EXPECT_EQ(countInjected(unit->firmware(), "reset before acknowledging"), 1u);
  EXPECT_TRUE(unit->firmware().flash(0) == pluginImage());
  EXPECT_EQ(unit->firmware().mode(), bus::DfuDevice::Mode::application);
}

// A unit that asks for the longest wait bwPollTimeout carries (4.66 hours)
// and never stops being busy, or asks for it once a block: the road gives
// up within its own bounds and tells the user of a failure. The plug-in's
// clocks run kPluginTimeSpeed times as fast, so what the road may take at
// most here is 20 real seconds, about 2.8 hours of its time; waiting every
// time-out asked for would take days.
TEST_F(AudioInterfaceFaults, AUnitThatStaysBusyIsGivenUpAndNotReportedAsUpdated) {
  struct Case {
    const char* name;
    void (*adjust)(bus::DfuDevice::Options&);
  };
  const std::vector<Case> cases = {
      {"busy for ever with the first block",
       [](bus::DfuDevice::Options& options) {
         options.busyPolls = bus::DfuDevice::kBusyForever;
         options.busyPollTimeoutMs = bus::DfuDevice::kLongestPollTimeoutMs;
       }},
      {"busy once a block for the longest time-out",
       [](bus::DfuDevice::Options& options) {
         options.busyPolls = 1;
         options.busyPollTimeoutMs = bus::DfuDevice::kLongestPollTimeoutMs;
       }},
      {"manifesting for ever",
       [](bus::DfuDevice::Options& options) {
         options.manifestPolls = bus::DfuDevice::kBusyForever;
         options.manifestPollTimeoutMs = bus::DfuDevice::kLongestPollTimeoutMs;
       }},
  };
  start(kPluginTimeSpeed);
  using NowMs = int64_t();
  NowMs* pluginNowMs = pluginExport<NowMs>("gearbayEndToEndNowMs");
  ASSERT_NE(pluginNowMs, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto unit = plugAlone(c.adjust);
    const int64_t startedMs = pluginNowMs();
    const std::string told = update(20);
    EXPECT_TRUE(isFailureText(told)) << told;
    EXPECT_EQ(unit->firmware().manifestations(), 0);
    std::cout << "[ info     ] " << c.name << ": " << told << " after " << (pluginNowMs() - startedMs) / 1000
              << " s of plug-in time\n";
  }
}

}  // namespace
