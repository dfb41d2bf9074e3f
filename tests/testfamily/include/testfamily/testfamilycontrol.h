// The control face of the test family plug-in. A test links the plug-in that
// the host loads from its "hwaccess" folder and drives it through these
// calls: devices are added, unplugged, plugged in again and flagged; the
// family's answers (attach result, factory, 'Ctor') are set; what the host did
// is counted.
#pragma once

#include <cstdint>

#define TESTFAMILY_EXPORT extern "C" __attribute__((visibility("default")))

namespace TestFamily {

// Classes of the bundle, in bundle order.
constexpr const char* kFamilyClassId = "{5E3C1A7B-9D24-4F61-8B0E-2C7D9A4F1E36}";
constexpr const char* kSecondFamilyClassId = "{A1B2C3D4-0E1F-4A2B-9C3D-4E5F60718293}";

// How a device's firmware update goes when the host runs it.
enum UpdateMode : int32_t {
  // Reports a start (phase 0, indeterminate), then each step (phase 1) at
  // -1, 0.5 and 1, then answers the plan's result.
  kUpdateRunsSteps = 0,
  // Answers the plan's result without a single report.
  kUpdateFailsAtOnce = 1,
  // Reports the start and its first step, then blocks until the test ends it
  // (TestFamilyEndUpdate) or the device is unplugged, which ends it with
  // 2005 as a device that vanishes mid-update does.
  kUpdateNeverEnds = 2,
};

struct UpdatePlan {
  int32_t mode = kUpdateRunsSteps;
  int32_t result = 0;
  const char* steps = "Application";  // the steps' names, ';'-separated
  // The installed version the device reports once an update ended with 0
  // (null: it keeps the one it had).
  const char* installedAfter = nullptr;
};

// What became of a device's updates.
struct UpdateCounters {
  int started;  // calls of the update operation
  int ended;    // calls that returned
  int reports;  // progress reports made
  int blocked;  // updates waiting now for TestFamilyEndUpdate
  // Calls that returned after the device's family had been detached or
  // released meanwhile: the host let go of what the update still used.
  int endedAfterFamilyLeft;
  int32_t lastResult;
};

// Where a family throws, standing in for a plug-in that lets an exception
// out. The places that run before a test can reach the control face are
// chosen by the environment when the library is loaded:
// TESTFAMILY_THROW_FROM=static (its static initialiser, which catches it as a
// plug-in must: the host cannot) or =bundle (its bundle call).
enum ThrowFrom : int32_t {
  kThrowNowhere = 0,
  kThrowFromFactory = 1,
  kThrowFromAttach = 2,
  kThrowFromPoll = 3,
  kThrowFromDeviceCount = 4,
  kThrowFromDeviceState = 5,        // its devices' isAvailable
  kThrowFromDeviceDescription = 6,  // its devices' getDescription
};

struct DeviceSpec {
  const char* name = "Test Device";
  const char* classId = "{16DD4367-15E2-40FC-8E16-AD7E5CE88600}";
  const char* deviceId = "test-device";
  const char* serial = "";
  uint32_t type = 0x41756464;  // 'Audd'; 'Midd' is 0x4D696464
  int32_t descriptionFlags = 2;
  int32_t firmwareVersion = 0;
  uint32_t deviceFlags = 0x3;
  uint32_t stateFlags = 0;
  bool hasServerKey = false;
  // The device serves the network as a cascadable device: its server key is
  // a registered server that answers "QuerySlave" with "UpdateSlave" naming
  // this master (empty: none), in a body of this code ('JM', 'UB', 'ZM', 'ZB').
  bool servesCascading = false;
  const char* masterClassId = "";
  const char* masterDeviceId = "";
  uint32_t answerCode = 0x4A4D;  // 'JM'
  // Its firmware information; null: "v" and the firmware version as
  // "%x.%02x", and the next version as the available one.
  const char* installedVersion = nullptr;
  const char* availableVersion = nullptr;
};

// What reached a cascading device's server.
struct ServerCounters {
  int queries;        // "QuerySlave"
  int updates;        // "UpdateSlave"
  int otherMessages;  // bodies of any other message, or that do not decode
  int otherRecords;   // records that are no message body
  int32_t lastQuerySender;
};

struct Counters {
  int familiesCreated;
  int familiesReleased;
  int attaches;
  int detaches;
  int polls;
  int classInfosReceived;  // through the object answered to 'Ctor'
  int hostQueries;         // answers of host operation 0 that were true
};

}  // namespace TestFamily

// Forgets every device, setting and count; an update still blocked on a
// device must be ended first.
TESTFAMILY_EXPORT void TestFamilyReset();
// A new device of the family, available; answers its handle.
TESTFAMILY_EXPORT int TestFamilyAddDevice(int family, const TestFamily::DeviceSpec* spec);
// Unplugged devices stay listed, unavailable, as a family keeps its devices until detach.
TESTFAMILY_EXPORT void TestFamilySetAvailable(int device, bool available);
TESTFAMILY_EXPORT void TestFamilySetStateFlags(int device, uint32_t flags);
TESTFAMILY_EXPORT void TestFamilySetDeviceFlags(int device, uint32_t flags);
TESTFAMILY_EXPORT void TestFamilySetFirmwareVersion(int device, int32_t version);
TESTFAMILY_EXPORT void TestFamilySetUpdateResult(int device, int32_t result);
// The firmware information the device answers from now on ("": none).
TESTFAMILY_EXPORT void TestFamilySetFirmwareInfo(int device, const char* installed, const char* available);
TESTFAMILY_EXPORT void TestFamilySetUpdatePlan(int device, const TestFamily::UpdatePlan* plan);
// Ends the device's blocked update with the result; false when none was blocked.
TESTFAMILY_EXPORT bool TestFamilyEndUpdate(int device, int32_t result);
TESTFAMILY_EXPORT TestFamily::UpdateCounters TestFamilyUpdateCounters(int device);
TESTFAMILY_EXPORT uint32_t TestFamilyServerId(int device);
TESTFAMILY_EXPORT void* TestFamilyServerKey(int device);
TESTFAMILY_EXPORT void* TestFamilyHostDevice(int device);  // its HostDeviceInterface
// A cascading device's answer to "QuerySlave" from now on, and what its
// server was sent (all 0 for a device that does not serve cascading).
TESTFAMILY_EXPORT void TestFamilySetMaster(int device, const char* masterClassId, const char* masterDeviceId);
TESTFAMILY_EXPORT void TestFamilySetAnswerCode(int device, uint32_t code);
TESTFAMILY_EXPORT TestFamily::ServerCounters TestFamilyServerCounters(int device);

// What the family answers: attach result, whether its factory makes a family
// at all, whether it answers 'Ctor'.
TESTFAMILY_EXPORT void TestFamilySetAttachResult(int family, int32_t result);
TESTFAMILY_EXPORT void TestFamilySetFactoryFails(int family, bool fails);
TESTFAMILY_EXPORT void TestFamilySetAnswersConstructorHook(int family, bool answers);
// A std::runtime_error naming the place, thrown from there (kThrowNowhere: none).
TESTFAMILY_EXPORT void TestFamilySetThrowFrom(int family, int32_t place);
// A family whose worker still reports while detach stops it: detach reports
// familyChanged with the code (0: nothing) to the host before letting go of it.
TESTFAMILY_EXPORT void TestFamilySetReportOnDetach(int family, int32_t code);

// Reports to the attached host, on the calling thread.
TESTFAMILY_EXPORT void TestFamilyReportFamilyChanged(int family, int32_t code);
TESTFAMILY_EXPORT int32_t TestFamilyReportDeviceChanged(int device, int32_t code);
// Asks the attached host's services for an interface code; answers what *out held after.
TESTFAMILY_EXPORT void* TestFamilyAskHostServices(int family, uint32_t code, void* preset);

TESTFAMILY_EXPORT TestFamily::Counters TestFamilyCounters(int family);
