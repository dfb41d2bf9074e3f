// The application run inside a test process, over a deployment folder of
// the test's own: the terms to accept, a settings folder, the device
// families' folder linked in (the test family's unless a test names another)
// and any plug-ins it names linked into "Plugins". The headless presenter
// accepts the terms; the test family starts empty.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/components/rootcomponent.h"
#include "application/gbxapplication.h"
#include "devicelist/gbxdevicelist.h"
#include "foundation/settings/settings.h"
#include "foundation/storage/attributes.h"
#include "qel/gui.h"
#include "qel/presenter.h"
#include "qel/system.h"
#include "qel/systemservice.h"
#include "testfamily/testfamilycontrol.h"
#include "testsupport/temporaryfolder.h"
#include "updater/simplefirmwareupdater.h"

namespace EndToEnd {

// What the deployment holds besides the terms and the settings.
struct DeploymentPlugIns {
  std::filesystem::path hwaccess = std::filesystem::path(TEST_DEPLOYMENT) / "hwaccess";
  std::vector<std::filesystem::path> plugIns;  // files, linked into "Plugins"
};

inline void prepareInProcessDeployment(const std::filesystem::path& deployment,
                                       const DeploymentPlugIns& plugIns = {}) {
  std::filesystem::create_directories(deployment / "license");
  std::ofstream(deployment / "license/EULA.txt") << "Use it kindly.";
  std::filesystem::create_directories(deployment / "settings");
  std::filesystem::create_directory_symlink(plugIns.hwaccess, deployment / "hwaccess");
  if (!plugIns.plugIns.empty()) std::filesystem::create_directories(deployment / "Plugins");
  for (const std::filesystem::path& plugIn : plugIns.plugIns) {
    std::filesystem::create_symlink(plugIn, deployment / "Plugins" / plugIn.filename());
  }
  QELSetSystemFolder(QEL::SystemFolder::kDeployment, deployment.c_str());
  QELSetSystemFolder(QEL::SystemFolder::kAppSettings, (deployment / "settings").c_str());
  QELGetHeadlessPresenter()->clear();
  QELGetHeadlessPresenter()->addAnswer(QEL::PresenterRequest::kDialog, "EULADialog", 1);
  QEL::Settings::instance()->getAttributes(QEL::String("EULA"))->removeAll();
  TestFamilyReset();
}

// Starts the application as the program does and takes it down again; the
// page is the device list, the root's child.
class InProcessApplicationTest : public ::testing::Test {

 protected:
  InProcessApplicationTest() = default;
  explicit InProcessApplicationTest(DeploymentPlugIns plugIns) : plugIns_(std::move(plugIns)) {}

  void SetUp() override {
    prepareInProcessDeployment(deployment.path(), plugIns_);
    application = new Gearbay::GBXApplication;
  }

  void TearDown() override {
    if (started) application->shutdown();
    QEL::RootComponent& root = QEL::RootComponent::instance();
    root.removeChild(application);
    application->release();
    for (QEL::Component* child : {static_cast<QEL::Component*>(Gearbay::SimpleFirmwareUpdater::existing()),
                                  static_cast<QEL::Component*>(Gearbay::GBXDeviceList::existing())}) {
      if (child != nullptr && root.removeChild(child)) child->release();
    }
    QELSetSystemFolder(QEL::SystemFolder::kDeployment, nullptr);
    QELSetSystemFolder(QEL::SystemFolder::kAppSettings, nullptr);
    QELGetHeadlessPresenter()->clear();
    TestFamilyReset();
  }

  void start() {
    ASSERT_TRUE(application->startup());
    started = true;
    page = Gearbay::GBXDeviceList::existing();
    ASSERT_NE(page, nullptr);
    settle();
  }

  // Main-loop passes until the network library, the posts and the families
  // have nothing left to do.
  static void settle() {
    for (int i = 0; i < 20; ++i) QELGetGUI()->runPass(0);
  }

  TestSupport::TemporaryFolder deployment;
  Gearbay::GBXApplication* application = nullptr;
  Gearbay::GBXDeviceList* page = nullptr;
  bool started = false;

 private:
  DeploymentPlugIns plugIns_;
};

}  // namespace EndToEnd
