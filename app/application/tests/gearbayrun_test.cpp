// One whole run of Gearbay through the program entry, in this process: the
// module, the hooks, the application's start-up with the test families and
// three devices, the loop with the devices published and polled, File/Quit,
// and the shut-down that withdraws them and lets the families go. The run
// ends the registry, so it runs in a child process.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "application/busdevicepolling.h"
#include "module/applicationmodule.h"
#include "module/programentry.h"
#include "qel/commands.h"
#include "qel/gui.h"
#include "qel/instance.h"
#include "qel/presenter.h"
#include "qel/systemservice.h"
#include "testfamily/testfamilycontrol.h"
#include "testsupport/temporaryfolder.h"

namespace {

int devices[3];
bool seenRunning = false;

// Looks at the running program on the loop's first pass, then quits as the user would.
class FirstPass final : public QEL::ITimerTask {
 public:
  QEL::tresult queryInterface(const QEL::UID&, void** obj) override {
    *obj = nullptr;
    return QEL::kNoInterface;
  }
  uint32_t retain() override { return 1; }
  uint32_t release() override { return 1; }
  void onTimer(int64_t) override {
    bool published = true;
    for (int device : devices) published = published && TestFamilyServerId(device) != 0;
    seenRunning = published && Gearbay::BusDevicePolling::instance().isRegistered() &&
                  TestFamilyCounters(0).attaches == 1 && TestFamilyCounters(1).attaches == 1;
    QEL::CommandMsg quit;
    quit.category = "File";
    quit.name = "Quit";
    QELGetCommandTable()->interpretCommand(quit, true);
  }
};

void runGearbay() {
  TestSupport::TemporaryFolder deployment("gearbay-run");
  std::filesystem::create_directory_symlink(std::string(TEST_DEPLOYMENT) + "/hwaccess", deployment / "hwaccess");
  std::filesystem::create_directories(deployment / "license");
  std::ofstream(deployment / "license/EULA.txt") << "Use it kindly.";
  QELSetSystemFolder(QEL::SystemFolder::kDeployment, deployment.path().c_str());
  QELSetSystemFolder(QEL::SystemFolder::kAppSettings, deployment.path().c_str());
  QELSetInstanceLockFolder(deployment.path().c_str());
  QELGetHeadlessPresenter()->addAnswer(QEL::PresenterRequest::kDialog, "EULADialog", 1);
  for (int i = 0; i < 3; ++i) {
    TestFamily::DeviceSpec spec;
    const std::string id = "amp-" + std::to_string(i);
    spec.deviceId = id.c_str();
    devices[i] = TestFamilyAddDevice(i % 2, &spec);
  }
  FirstPass firstPass;
  QELGetGUI()->addTimer(&firstPass, 0, false);

  Gearbay::ApplicationModule module;
  const char* argv[] = {"Gearbay"};
  const int code = Gearbay::runProgram(1, argv, module);

  int failed = 0;
  const auto check = [&failed](bool condition, const char* what) {
    if (!condition) {
      std::fprintf(stderr, "failed: %s\n", what);
      failed = 1;
    }
  };
  check(code == 0, "exit code 0");
  check(seenRunning, "devices published and polled while the loop ran");
  check(TestFamilyCounters(0).polls > 0, "the families were polled");
  check(TestFamilyCounters(0).detaches == 1 && TestFamilyCounters(1).detaches == 1, "both families detached");
  check(TestFamilyCounters(0).familiesReleased == 1 && TestFamilyCounters(1).familiesReleased == 1,
        "both families released");
  for (int device : devices) check(TestFamilyServerId(device) == 0, "every device withdrawn");
  check(!Gearbay::BusDevicePolling::instance().isRegistered(), "idle polling unregistered");
  std::_Exit(failed);
}

TEST(GearbayRunDeathTest, StartsWithTheTestFamiliesPublishesTheirDevicesAndQuits) {
  EXPECT_EXIT(runGearbay(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
