#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/parameters/paramcontainer.h"
#include "controlpanels/tests/controlpanelfixture.h"
#include "devicelist/gbxdevicelist.h"
#include "devicelist/gbxdevicelistitem.h"
#include "network/serverdescription.h"
#include "qel/presenter.h"
#include "qel/threadpool.h"
#include "updater/simplefirmwareupdater.h"
#include "updater/tests/fakeupdatedevice.h"

namespace Gearbay {
namespace {

using UpdaterTesting::FakeUpdateDevice;

// The page on a stand-in network library; its items find their devices
// among the test's bus devices by identifier.
class DeviceListTest : public testing::Test {
 protected:
  void SetUp() override {
    QELGetHeadlessPresenter()->clear();
    QELGetGUI()->reset();
    page = new GBXDeviceList(&network, [this](const std::string& id) -> BusDevice* {
      for (BusDevice* bus : busDevices) {
        if (static_cast<FakeUpdateDevice*>(bus->device)->name == id) {
          return bus;
        }
      }
      return nullptr;
    });
  }
  void TearDown() override {
    if (SimpleFirmwareUpdater* updater = SimpleFirmwareUpdater::existing()) {
      for (FakeUpdateDevice* device : devices) {
        device->letGo();
      }
      updater->stopThreadPool();
    }
    page->release();
    for (BusDevice* bus : busDevices) {
      bus->release();
    }
    for (FakeUpdateDevice* device : devices) {
      delete device;
    }
    QELGetHeadlessPresenter()->clear();
  }

  FakeUpdateDevice* addDevice(const char* id, uint32_t flags) {
    auto* device = new FakeUpdateDevice(id);
    device->flags = flags;
    devices.push_back(device);
    busDevices.push_back(new BusDevice(nullptr, device, static_cast<int>(busDevices.size())));
    return device;
  }

  GBXDeviceListItem* list(const char* id) {
    auto* description = new ServerDescription;
    description->setName(QEL::String(id));
    description->setPersistentId(QEL::String(id));
    ControlPanelItem* item = page->createItem(description, false);
    description->release();
    page->addItem(item);
    return static_cast<GBXDeviceListItem*>(item);
  }

  static QEL::IParameter& param(GBXDeviceListItem& item, int tag) {
    QEL::IParameter* found = item.getParameters().findParameterByTag(tag);
    EXPECT_NE(found, nullptr);
    return *found;
  }
  static std::string text(GBXDeviceListItem& item, int tag) {
    QEL::String value;
    param(item, tag).toString(value);
    return QEL::MutableCString::fromString(value, QEL::kEncodingUtf8).str();
  }
  static void press(GBXDeviceListItem& item) {
    QEL::Variant on;
    on.setInt(1);
    param(item, GBXDeviceListItem::kUpdateFirmwareTag).setValue(on, true);
  }
  static int questionsAsked() {
    int count = 0;
    QEL::PresenterRecord record;
    for (int i = 0; QELGetHeadlessPresenter()->getRecord(record, i); ++i) {
      count += record.question ? 1 : 0;
    }
    return count;
  }

  ControlPanelTesting::RecordingNetwork network;
  GBXDeviceList* page = nullptr;
  std::vector<FakeUpdateDevice*> devices;
  std::vector<BusDevice*> busDevices;
};

TEST_F(DeviceListTest, TheButtonAndVersionsFollowTheDeviceFlags) {
  struct Case {
    const char* id;
    uint32_t flags;  // null: no such bus device
    bool listed;
    const char* installed;
    const char* available;
    bool enabled;
    const char* reason;  // what a greyed button says
  };
  const Case cases[] = {
      {"no-info", 0x0, true, "", "", false, "The device has not told its firmware version."},
      {"offered", 0x2, true, "1.0.0", "1.2.0", true, ""},
      {"up-to-date", 0x3, true, "1.0.0", "1.2.0", false, "No firmware update is offered for this device."},
      {"no-info-no-offer", 0x1, true, "", "", false, "The device has not told its firmware version."},
      {"remote", 0x2, false, "", "", false, "The device is not connected to this computer."},
  };
  for (const Case& c : cases) {
    if (c.listed) {
      addDevice(c.id, c.flags);
    }
    GBXDeviceListItem* item = list(c.id);
    EXPECT_EQ(text(*item, GBXDeviceListItem::kInstalledVersionTag), c.installed) << c.id;
    EXPECT_EQ(text(*item, GBXDeviceListItem::kUpdateVersionTag), c.available) << c.id;
    EXPECT_EQ(param(*item, GBXDeviceListItem::kUpdateFirmwareTag).isEnabled(), c.enabled) << c.id;
    EXPECT_EQ(item->updateUnavailableReason(), c.reason) << c.id;
    EXPECT_TRUE(param(*item, GBXDeviceListItem::kInstalledVersionTag).getState(GBXDeviceListItem::kReadOnlyState));
    EXPECT_TRUE(param(*item, GBXDeviceListItem::kUpdateVersionTag).getState(GBXDeviceListItem::kReadOnlyState));
  }
}

TEST_F(DeviceListTest, ADisabledButtonOrAServerWithoutDeviceStartsNoUpdate) {
  SimpleFirmwareUpdater* updater = SimpleFirmwareUpdater::instance();
  QEL::ThreadPoolDescription description;
  updater->setThreadPool(QELCreateThreadPool(&description));
  addDevice("up-to-date", 0x3);
  press(*list("up-to-date"));
  press(*list("remote"));
  EXPECT_EQ(questionsAsked(), 0);
}

TEST_F(DeviceListTest, TheButtonIsOffWhileTheUpdateRunsAndTheVersionsAreReadAfreshWhenItEnds) {
  SimpleFirmwareUpdater* updater = SimpleFirmwareUpdater::instance();
  QEL::ThreadPoolDescription description;
  updater->setThreadPool(QELCreateThreadPool(&description));
  FakeUpdateDevice* device = addDevice("amp", 0x2);
  GBXDeviceListItem* item = list("amp");
  ASSERT_TRUE(param(*item, GBXDeviceListItem::kUpdateFirmwareTag).isEnabled());
  device->hold();
  QELGetHeadlessPresenter()->addAnswer(QEL::PresenterRequest::kAlert, "Do you want to update", 0);
  QELGetHeadlessPresenter()->addAnswer(QEL::PresenterRequest::kAlert, "Do you want to update", 0);

  press(*item);
  bool enabledWhileRunning = true;
  int questionsWhileRunning = 0;
  UpdaterTesting::OnceTheDialogRuns check([&] {
    enabledWhileRunning = param(*item, GBXDeviceListItem::kUpdateFirmwareTag).isEnabled();
    press(*item);  // a second press while it runs
    questionsWhileRunning = questionsAsked();
    device->letGo();
  });
  for (int pass = 0; pass < 5000 && device->updatesEnded == 0; ++pass) {
    QELGetGUI()->runPass(20);
  }
  for (int pass = 0; pass < 20; ++pass) {
    QELGetGUI()->runPass(5);
  }

  EXPECT_FALSE(enabledWhileRunning);
  EXPECT_EQ(questionsWhileRunning, 1) << "the second press asked nothing";
  EXPECT_EQ(device->updatesStarted, 1);
  EXPECT_EQ(text(*item, GBXDeviceListItem::kInstalledVersionTag), "1.2.0") << "read again after the update";
  EXPECT_TRUE(param(*item, GBXDeviceListItem::kUpdateFirmwareTag).isEnabled());
  EXPECT_FALSE(param(*item, GBXDeviceListItem::kUpdateFirmwareTag).getValue().asBool()) << "the button sprang back";
}

}  // namespace
// The window's instruction screens follow the page's value: 0 the overview,
// then one screen per model; nothing beyond the range is kept.
TEST_F(DeviceListTest, TheInstructionScreenPageIsAnIntegerFromZeroToHundred) {
  QEL::IParameter* screen = page->getParameters().findParameter(GBXDeviceList::kInstructionScreenPage);
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->getTag(), 0x696E7370);
  EXPECT_EQ(screen->getValue().intValue, 0) << "the overview first";
  for (auto [set, kept] : {std::pair{2, 2}, std::pair{101, 100}, std::pair{-1, 0}}) {
    QEL::Variant value;
    value.setInt(set);
    screen->setValue(value, true);
    EXPECT_EQ(screen->getValue().intValue, kept) << set;
  }
}

}  // namespace Gearbay
