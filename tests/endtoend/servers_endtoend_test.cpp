// Devices of the test family as servers of the running application: the
// application publishes them through the network library, the device list
// page (the application's presentation and control-panel manager) lists them
// as control panels with their texts, a device that is unplugged leaves, and a cascadable slave that is listed before its
// master is linked to it when the master arrives (and let go when it leaves);
// the question and the answer travel through the network library to the
// devices' own servers.
//
// The application theme sits beside this program (the build copies the
// deployed one there); the deployment folder is a folder of each test with
// the terms and the test family's "hwaccess".
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/components/rootcomponent.h"
#include "app/parameters/parameterinterface.h"
#include "application/gbxapplication.h"
#include "controlpanels/controlpanelitem.h"
#include "controlpanels/controlpanelmanager.h"
#include "controlpanels/tests/controlpaneltesting.h"
#include "devicelist/gbxdevicelist.h"
#include "deziv/networkmanager.h"
#include "foundation/settings/settings.h"
#include "foundation/storage/attributes.h"
#include "network/networkitem.h"
#include "network/networkitemcollection.h"
#include "qel/gui.h"
#include "qel/presenter.h"
#include "qel/system.h"
#include "qel/systemservice.h"
#include "testfamily/testfamilycontrol.h"
#include "inprocessapplication.h"
#include "testsupport/temporaryfolder.h"
#include "updater/simplefirmwareupdater.h"

namespace {

using namespace Gearbay;
using ControlPanelTesting::DeviceClass;
using ControlPanelTesting::RegisteredDeviceClasses;

constexpr const char* kAmpClass = "{6C0A7E11-2B3C-4D5E-8F00-0000B0000001}";
constexpr const char* kStackClass = "{6C0A7E11-2B3C-4D5E-8F00-0000B0000002}";

std::string utf8(const QEL::String& text) { return QEL::MutableCString::fromString(text, QEL::kEncodingUtf8).str(); }

std::string parameterText(const NetworkItem& item, int tag) {
  QEL::IParameter* parameter = item.findParameterByTag(tag);
  if (parameter == nullptr) return "<no parameter>";
  QEL::String text;
  parameter->getValue().toString(text);
  return utf8(text);
}

// The names and versions of a list's items, in list order.
std::vector<std::string> listed(const NetworkItemCollection& items) {
  std::vector<std::string> texts;
  for (int i = 0; i < items.countItems(); ++i) {
    const NetworkItem& item = *items.getItem(i);
    texts.push_back(parameterText(item, NetworkItem::kNameTag) + " " + parameterText(item, NetworkItem::kVersionTag));
  }
  return texts;
}

ControlPanelItem* panelNamed(const ControlPanelManager& manager, const std::string& name) {
  for (int i = 0; i < manager.getItems().countItems(); ++i) {
    auto* item = static_cast<ControlPanelItem*>(manager.getItems().getItem(i));
    if (parameterText(*item, NetworkItem::kNameTag) == name) return item;
  }
  return nullptr;
}

class ServersEndToEnd : public EndToEnd::InProcessApplicationTest {
 protected:
  static int addDevice(int family, const char* name, const char* classId, const char* deviceId,
                       int32_t firmwareVersion = 0, bool cascading = false, const char* masterId = "",
                       uint32_t answerCode = Deziv::MessageBody::kJson) {
    TestFamily::DeviceSpec spec;
    spec.name = name;
    spec.classId = classId;
    spec.deviceId = deviceId;
    spec.firmwareVersion = firmwareVersion;
    spec.servesCascading = cascading;
    spec.masterClassId = masterId[0] != 0 ? kStackClass : "";
    spec.masterDeviceId = masterId;
    spec.answerCode = answerCode;
    return TestFamilyAddDevice(family, &spec);
  }

  RegisteredDeviceClasses classes{{
      {QEL::makeUID(0x6C0A7E11, 0x2B3C, 0x4D5E, 0x8F00, 0x0000B0000001ull), "AudioDevice", "Amp"},
      {QEL::makeUID(0x6C0A7E11, 0x2B3C, 0x4D5E, 0x8F00, 0x0000B0000002ull), "AudioDevice", "Stack",
       {{ControlPanelItem::kCascadableKey, int64_t(1)}}},
  }};
};

TEST_F(ServersEndToEnd, PublishedDevicesAreListedWithTheirTextsAndAnUnpluggedOneLeaves) {
  const int amp = addDevice(0, "Amp One", kAmpClass, "amp-1", 0x105);
  addDevice(1, "Cab Two", kStackClass, "cab-2");
  addDevice(0, "Head Three", kStackClass, "head-3");
  start();

  const std::vector<std::string> all = {"Amp One 261", "Cab Two ", "Head Three "};
  auto sorted = [](std::vector<std::string> texts) {
    std::sort(texts.begin(), texts.end());
    return texts;
  };
  EXPECT_EQ(sorted(listed(page->getItems())), all);
  for (int i = 0; i < page->getItems().countItems(); ++i) {
    EXPECT_NE(dynamic_cast<ControlPanelItem*>(page->getItems().getItem(i)), nullptr) << "listed as a control panel";
  }

  TestFamilySetAvailable(amp, false);
  TestFamilyReportFamilyChanged(0, 1);
  settle();
  EXPECT_EQ(TestFamilyServerId(amp), 0u) << "withdrawn";
  EXPECT_EQ(sorted(listed(page->getItems())), (std::vector<std::string>{"Cab Two ", "Head Three "}));
}

TEST_F(ServersEndToEnd, ASlaveListedBeforeItsMasterIsLinkedWhenTheMasterArrives) {
  const int slave = addDevice(0, "Cab Two", kStackClass, "cab-2", 0, true, "head-3",
                              Deziv::MessageBody::kCompressedUbjson);
  addDevice(0, "Amp One", kAmpClass, "amp-1");
  start();

  ControlPanelItem* slaveItem = panelNamed(*page, "Cab Two");
  ASSERT_NE(slaveItem, nullptr);
  EXPECT_EQ(TestFamilyServerCounters(slave).queries, 1) << "asked through the network library";
  EXPECT_EQ(slaveItem->getMaster(), nullptr) << "its master is not listed yet";

  const int master = addDevice(1, "Head Three", kStackClass, "head-3", 0, true);
  TestFamilyReportFamilyChanged(1, 1);
  settle();
  ControlPanelItem* masterItem = panelNamed(*page, "Head Three");
  ASSERT_NE(masterItem, nullptr);
  EXPECT_EQ(TestFamilyServerCounters(master).queries, 1);
  EXPECT_EQ(TestFamilyServerCounters(slave).queries, 2) << "the pending slave is asked again";
  EXPECT_EQ(slaveItem->getMaster(), masterItem);
  EXPECT_EQ(masterItem->getMaster(), nullptr);
  EXPECT_EQ(panelNamed(*page, "Amp One")->getMaster(), nullptr);

  // The master unplugged: the slave is left without one.
  TestFamilySetAvailable(master, false);
  TestFamilyReportFamilyChanged(1, 1);
  settle();
  EXPECT_EQ(panelNamed(*page, "Head Three"), nullptr);
  EXPECT_EQ(slaveItem->getMaster(), nullptr);
}

}  // namespace
