// The amplifier road as the user meets it: the running application with the
// real HID service plug-in (devwatch) over the simulated HID bus and the real
// ampbridge (its variant with generated images of the real sizes), and
// simulated amplifiers in their bootloader on that bus.
//
// The main loop runs on a virtual clock that moves by each wait's time-out
// when nothing is ready, so the families' poll (every half second) comes
// after about a millisecond of real time; the plug-in keeps real time,
// which the amplifier's prompt answers make short.
#include <poll.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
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

// The main loop's clock: virtual, moved on by the waits.
int64_t virtualNow = 0;
int64_t readVirtualClock(void*) { return virtualNow; }
// Looks at the descriptors for a real millisecond at most, so the threads of
// the update get the processor; when none is ready the wait's time-out has
// passed.
int waitBriefly(void*, void* descriptors, int count, int timeout) {
  const int ready = ::poll(static_cast<pollfd*>(descriptors), nfds_t(count), timeout == 0 ? 0 : 1);
  if (ready == 0 && timeout > 0) virtualNow += timeout;
  return ready;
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
    virtualNow = 0;
    QELSetTickFunction(readVirtualClock, nullptr);
    QELGetGUI()->reset();
    QELGetGUI()->setWaitFunction(&waitBriefly, nullptr);
    ApplicationClasses::registerClasses();
    InProcessApplicationTest::SetUp();
  }

  void TearDown() override {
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
    amplifiers.back()->plug();
    return *amplifiers.back();
  }

  // Main-loop passes until done answers true or ten real seconds passed.
  template <class Done>
  static bool runUntil(Done done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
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

}  // namespace
