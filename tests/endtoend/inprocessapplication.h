// The application run inside a test process, over a deployment folder of
// the test's own (the test family's folder unless a test names another);
// the test family starts empty.
#pragma once

#include <filesystem>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "applicationdeployment.h"
#include "application/gbxapplication.h"
#include "devicelist/gbxdevicelist.h"
#include "qel/gui.h"
#include "qel/presenter.h"
#include "qel/systemservice.h"
#include "testfamily/testfamilycontrol.h"
#include "testsupport/temporaryfolder.h"

namespace EndToEnd {

// The shared deployment with the test family starting empty.
inline void prepareInProcessDeployment(const std::filesystem::path& deployment,
                                       const DeploymentPlugIns& plugIns = {}) {
  prepareApplicationDeployment(deployment, plugIns);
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
    takeDownApplication(application, started);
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

// The test family's amplifier that the update tests start from: its
// information valid and an update offered, v1.04 installed and v1.05 out.
inline int addUpdatableAmp(const char* name, const char* classId) {
  TestFamily::DeviceSpec spec;
  spec.name = name;
  spec.classId = classId;
  spec.deviceId = "amp-1";
  spec.deviceFlags = 0x2;
  spec.installedVersion = "v1.04";
  spec.availableVersion = "v1.05";
  return TestFamilyAddDevice(0, &spec);
}

// Main-loop passes, at most `passes`, until done answers true.
template <class Done>
bool runPassesUntil(Done done, int passes) {
  for (int i = 0; i < passes && !done(); ++i) {
    if (!QELGetGUI()->runPass(1)) break;
  }
  return done();
}

}  // namespace EndToEnd
