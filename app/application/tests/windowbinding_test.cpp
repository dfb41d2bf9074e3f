// The device list page as the windows read it: rows by index, each row's
// update button pressed through the binding.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "app/parameters/paramcontainer.h"
#include "application/windowbinding.h"
#include "controlpanels/tests/controlpanelfixture.h"
#include "devicelist/gbxdevicelist.h"
#include "devicelist/gbxdevicelistitem.h"
#include "network/serverdescription.h"
#include "qel/presenter.h"
#include "qel/threadpool.h"
#include "qel/windowpresenter.h"
#include "updater/simplefirmwareupdater.h"
#include "updater/tests/fakeupdatedevice.h"

namespace Gearbay {
namespace {

using UpdaterTesting::FakeUpdateDevice;

// Does nothing when told to refresh, so a test alone decides when the rows are counted again. Its
// counts stay at 1 whatever is called, which lets the fixture hold it as a plain member.
class QuietWindows final : public QEL::IWindowPresenter {
 public:
  QEL::tresult queryInterface(const QEL::UID&, void** obj) override {
    *obj = nullptr;
    return QEL::kNoInterface;
  }
  uint32_t retain() override { return 1; }
  uint32_t release() override { return 1; }
  void setViewBinding(QEL::IViewBinding*) override {}
  void refreshViews(QEL::IUnknown*) override {}
  void* findWindow(const char*) const override { return nullptr; }
  void storeWindowLayouts(QEL::IWindowStateStore&) override {}
  void restoreWindowLayouts(QEL::IWindowStateStore&) override {}
};

// The binding is made by each test once its devices are listed. The fixture keeps the fake devices
// and their bus devices in two vectors filled side by side, and frees both itself.
class WindowBindingTest : public testing::Test {
 protected:
  void SetUp() override {
    QELGetHeadlessPresenter()->clear();
    QELGetGUI()->reset();
    // The page asks this lookup for the bus device of an id. It can match on the fake's name
    // because list() gives the device, the description's name and its persistent id the same
    // string.
    page = new GBXDeviceList(&network, [this](const std::string& id) -> BusDevice* {
      for (BusDevice* bus : busDevices) {
        // The cast holds because list() is the one place that fills busDevices, and it wraps a
        // FakeUpdateDevice each time.
        if (static_cast<FakeUpdateDevice*>(bus->device)->name == id) {
          return bus;
        }
      }
      return nullptr;
    });
    QEL::ThreadPoolDescription description;
    SimpleFirmwareUpdater::instance()->setThreadPool(QELCreateThreadPool(&description));
  }
  // The order matters: the binding keeps a bare pointer to the page, so it stops before the page
  // is released. The bus devices were made with pointers to the fakes, so the fakes are deleted
  // after them.
  void TearDown() override {
    // Still null when a test ended before it made its binding.
    if (binding != nullptr) {
      binding->stop();
      binding->release();
    }
    for (FakeUpdateDevice* device : devices) {
      device->letGo();
    }
    SimpleFirmwareUpdater::instance()->stopThreadPool();
    page->release();
    for (BusDevice* bus : busDevices) {
      bus->release();
    }
    for (FakeUpdateDevice* device : devices) {
      delete device;
    }
    QELGetHeadlessPresenter()->clear();
  }

  // The device and its bus device are stored before the item is created, so the page's lookup can
  // already find them by id.
  NetworkItem* list(const char* id) {
    auto* device = new FakeUpdateDevice(id);
    device->flags = 0x2;  // an update on offer: the row's button is enabled
    devices.push_back(device);
    // The last argument is the count before this push: 0 for the first device listed, 1 for the
    // second.
    busDevices.push_back(new BusDevice(nullptr, device, static_cast<int>(busDevices.size())));
    auto* description = new ServerDescription;
    description->setName(QEL::String(id));
    description->setPersistentId(QEL::String(id));
    ControlPanelItem* item = page->createItem(description, false);
    description->release();
    page->addItem(item);
    return item;
  }
  // Reads the presenter's records from index 0 until one is missing and counts those that are
  // questions. An update asks the user first, so this count tells whether a press reached a
  // device.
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
  QuietWindows windows;
  WindowBinding* binding = nullptr;
  std::vector<FakeUpdateDevice*> devices;
  std::vector<BusDevice*> busDevices;
};

// Rows are counted as 0 = first, 1 = second. Once the first is removed, the page's own index 0 is
// the second device, but row 0 must go on meaning the first until countRows runs again.
TEST_F(WindowBindingTest, ARowPressedAfterItsDeviceLeftTheListUpdatesNoOtherDevice) {
  NetworkItem* first = list("first");
  list("second");
  binding = new WindowBinding(*page, windows);
  ASSERT_EQ(binding->countRows(page->asUnknown(), WindowBinding::kDeviceList), 2);
  ASSERT_TRUE(binding->isActionEnabled(page->asUnknown(), WindowBinding::kDeviceList, 0, "updateFirmware"));

  // The first device goes; the windows have not read the list again yet.
  page->removeItem(first);
  EXPECT_FALSE(binding->isActionEnabled(page->asUnknown(), WindowBinding::kDeviceList, 0, "updateFirmware"));
  // No buffer is needed here: the -1 comes from the row being refused, before any text would be
  // written.
  EXPECT_EQ(binding->getCell(page->asUnknown(), WindowBinding::kDeviceList, 0, "name", nullptr, 0), -1);
  binding->runAction(page->asUnknown(), WindowBinding::kDeviceList, 0, "updateFirmware");
  EXPECT_EQ(questionsAsked(), 0) << "the second device was asked to update through the first one's row";

  // Read again, the second device is the first row and its button works.
  ASSERT_EQ(binding->countRows(page->asUnknown(), WindowBinding::kDeviceList), 1);
  // The new count replaced the remembered rows, so the same index 0 now leads to the second
  // device.
  binding->runAction(page->asUnknown(), WindowBinding::kDeviceList, 0, "updateFirmware");
  EXPECT_EQ(questionsAsked(), 1);
}

// The window's pages read and set the page's integer value by name, and a
// greyed row button gets the reason the device gives.
TEST_F(WindowBindingTest, ThePagesReadAndSetTheInstructionScreenAndAGreyedRowSaysWhy) {
  list("offered");
  NetworkItem* current = list("current");
  // The item was built by list() while the flags were still 0x2, so it has to be told to take in
  // the new ones.
  devices.back()->flags = 0x3;  // no update on offer
  static_cast<GBXDeviceListItem*>(static_cast<ControlPanelItem*>(current))->updateFirmwareInfo();
  binding = new WindowBinding(*page, windows);
  // Turns a negative answer into a visible word, so that a value that was not found cannot pass
  // for an empty text.
  auto text = [this](const char* param) {
    char buffer[64] = {};
    return binding->getText(page->asUnknown(), param, buffer, sizeof buffer) >= 0 ? std::string(buffer)
                                                                                 : std::string("<none>");
  };
  EXPECT_EQ(text(GBXDeviceList::kInstructionScreenPage), "0");
  EXPECT_EQ(text("itemFound"), "0");
  binding->setValue(page->asUnknown(), GBXDeviceList::kInstructionScreenPage, 2);
  EXPECT_EQ(text(GBXDeviceList::kInstructionScreenPage), "2");
  EXPECT_EQ(page->getParameters().findParameter(GBXDeviceList::kInstructionScreenPage)->getValue().intValue, 2);
  // A value outside the parameter's range is held at its nearest end.
  for (const auto& [asked, kept] : std::vector<std::pair<int64_t, std::string>>{
           {-1, "0"}, {101, "100"}, {INT64_MAX, "100"}, {INT64_MIN, "0"}, {int64_t{1} << 32, "100"}, {100, "100"}}) {
    // 1 << 32 has only zeros in its low 32 bits: cut to 32 bits it would arrive as 0 and be kept
    // as "0". Expecting "100" proves that the value is held to the range at its full width.
    binding->setValue(page->asUnknown(), GBXDeviceList::kInstructionScreenPage, asked);
    EXPECT_EQ(text(GBXDeviceList::kInstructionScreenPage), kept) << asked;
  }
  // Neither an unknown name nor a missing component may disturb the page: the value stays at 100,
  // the last one set in the loop.
  binding->setValue(page->asUnknown(), "noSuchValue", 1);
  binding->setValue(nullptr, GBXDeviceList::kInstructionScreenPage, 1);
  EXPECT_EQ(text(GBXDeviceList::kInstructionScreenPage), "100");

  // The hint is read through the remembered rows, so they must be counted before any cell is asked
  // for.
  ASSERT_EQ(binding->countRows(page->asUnknown(), WindowBinding::kDeviceList), 2);
  char reason[128] = {};
  // 0 is the length of an empty reason for a row that exists; a row that is gone would give -1.
  EXPECT_EQ(binding->getCell(page->asUnknown(), WindowBinding::kDeviceList, 0, WindowBinding::kUpdateHint, reason,
                             sizeof reason),
            0)
      << "an enabled button needs no reason";
  ASSERT_GT(binding->getCell(page->asUnknown(), WindowBinding::kDeviceList, 1, WindowBinding::kUpdateHint, reason,
                             sizeof reason),
            0);
  EXPECT_EQ(std::string(reason), "No firmware update is offered for this device.");
}

}  // namespace
}  // namespace Gearbay
