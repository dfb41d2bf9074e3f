// Family plug-ins that throw: nothing they throw may end the program. Each
// case runs in a child process, so that a throw that got through shows as
// the child's abort instead of ending every other test; the child's standard
// error holds the application's log.
#include <gtest/gtest.h>

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <thread>

#include "devices/familyfailure.h"
#include "devices/simplebusdevicehub.h"
#include "qel/system.h"
#include "qel/systemservice.h"
#include "testfamily/testfamilycontrol.h"
#include "testsupport/temporaryfolder.h"

namespace {

using namespace Gearbay;

struct ThrowCase {
  const char* place;
  const char* environment;  // TESTFAMILY_THROW_FROM, for the places before the control face can reach them
  int32_t throwFrom;        // through the control face
  int familiesLeft;         // -1: not counted (a copy of the library is refused; others may be listed)
  int devicesLeft;
  const char* logged;       // a pattern of what the log says
};

constexpr ThrowCase kThrowCases[] = {
    {"static initialiser", "static", TestFamily::kThrowNowhere, -1, -1,
     "Plug-in .*/hwaccess/libtestfamily.so not loaded: it offers no class bundle of version 100"},
    {"bundle call", "bundle", TestFamily::kThrowNowhere, -1, -1,
     "Plug-in .*/hwaccess/libtestfamily.so not loaded: its class bundle call failed: it threw \"test family: "
     "bundle call\""},
    {"factory", nullptr, TestFamily::kThrowFromFactory, 1, 1,
     "Hardware family Gearbay Test Family dropped: its factory threw \"test family: factory\""},
    {"attach", nullptr, TestFamily::kThrowFromAttach, 1, 1,
     "Hardware family Gearbay Test Family dropped: its attach threw \"test family: attach\""},
    {"poll", nullptr, TestFamily::kThrowFromPoll, 1, 1,
     "Hardware family Gearbay Test Family dropped: its poll threw \"test family: poll\""},
    {"device count", nullptr, TestFamily::kThrowFromDeviceCount, 1, 1,
     "Hardware family Gearbay Test Family dropped: its device list threw \"test family: device count\""},
    {"device state", nullptr, TestFamily::kThrowFromDeviceState, 1, 1,
     "Hardware family Gearbay Test Family dropped: its device threw \"test family: device state\""},
};

// Loads the families (from a copy of the library when the place is chosen by
// the environment, so that the copy's initialisers run), polls them and
// answers whether the families and devices left are as expected.
bool loadAndPoll(const ThrowCase& testCase, const std::string& copyFolder) {
  std::string location = TEST_DEPLOYMENT;
  if (testCase.environment != nullptr) {
    setenv("TESTFAMILY_THROW_FROM", testCase.environment, 1);
    std::filesystem::create_directories(copyFolder + "/hwaccess");
    std::filesystem::copy_file(std::string(TEST_DEPLOYMENT) + "/hwaccess/libtestfamily.so",
                               copyFolder + "/hwaccess/libtestfamily.so");
    location = copyFolder;
  }
  TestFamilyReset();
  TestFamilySetThrowFrom(0, testCase.throwFrom);
  TestFamily::DeviceSpec amp;
  amp.deviceId = "amp-1";
  TestFamilyAddDevice(0, &amp);
  TestFamily::DeviceSpec interface;
  interface.deviceId = "io-1";
  TestFamilyAddDevice(1, &interface);

  auto* hub = new SimpleBusDeviceHub;
  hub->familyManager().setUpdateDelay(0);
  hub->familyManager().loadFamilies(hub, nullptr, location);
  hub->pollFamilies();
  hub->pollFamilies();
  const bool asExpected =
      (testCase.familiesLeft < 0 || hub->familyManager().countFamilies() == testCase.familiesLeft) &&
      (testCase.devicesLeft < 0 || hub->familyManager().countBusDevices() == testCase.devicesLeft);
  hub->shutDown();
  hub->release();
  QELGetSignalHandler()->dispatch();
  return asExpected;
}

TEST(FamilyFailureDeathTest, AThrowingFamilyIsDroppedAndLoggedAndTheProgramGoesOn) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const ThrowCase& testCase : kThrowCases) {
    SCOPED_TRACE(testCase.place);
    TestSupport::TemporaryFolder copy("gearbay-throwing-family");
    EXPECT_EXIT(std::exit(loadAndPoll(testCase, copy.path()) ? 0 : 1), ::testing::ExitedWithCode(0),
                testCase.logged);
  }
}

// A device that starts to throw once it is published: the shut-down still
// takes its server back (none may outlive the record whose key it carries)
// and goes on.
TEST(FamilyFailureDeathTest, ADeviceThatThrowsIsStillWithdrawnAtShutDown) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        TestFamilyReset();
        TestFamily::DeviceSpec amp;
        amp.deviceId = "amp-1";
        TestFamilyAddDevice(0, &amp);
        auto* hub = new SimpleBusDeviceHub;
        hub->familyManager().loadFamilies(hub, nullptr, TEST_DEPLOYMENT);
        const bool published = TestFamilyServerId(0) != 0;
        TestFamilySetThrowFrom(0, TestFamily::kThrowFromDeviceState);
        hub->shutDown();
        hub->release();
        QELGetSignalHandler()->dispatch();
        std::exit(published && TestFamilyServerId(0) == 0 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// A flags change reported off the main thread is looked up on the main
// loop; a device that throws by then drops its family instead of ending the
// program.
TEST(FamilyFailureDeathTest, ADeviceThatThrowsWhenItsFlagsChangeAreLookedUpIsDropped) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        TestFamilyReset();
        TestFamily::DeviceSpec amp;
        amp.deviceId = "amp-1";
        TestFamilyAddDevice(0, &amp);
        auto* hub = new SimpleBusDeviceHub;
        hub->familyManager().loadFamilies(hub, nullptr, TEST_DEPLOYMENT);
        std::thread reporter([] { TestFamilyReportDeviceChanged(0, Host::DeviceFamilyHostInterface::kDeviceFlagsChanged); });
        reporter.join();
        TestFamilySetThrowFrom(0, TestFamily::kThrowFromDeviceDescription);
        QELGetSignalHandler()->dispatch();
        const bool dropped = hub->familyManager().countBusDevices() == 0;
        hub->shutDown();
        hub->release();
        QELGetSignalHandler()->dispatch();
        std::exit(dropped ? 0 : 1);
      },
      ::testing::ExitedWithCode(0),
      "Hardware family Gearbay Test Family dropped: its device threw \"test family: device description\"");
}

// What a family threw is told, also an exception whose class gives no text.
TEST(FamilyFailureDeathTest, AnExceptionWithoutATextIsToldAsSuch) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Textless final : std::exception {
    const char* what() const noexcept override { return nullptr; }
  };
  EXPECT_EXIT(
      {
        try {
          throw Textless();
        } catch (...) {
          logFamilyFailure("Gearbay Test Family", "poll");
        }
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "Hardware family Gearbay Test Family dropped: its poll threw an exception without a text");
}

}  // namespace
