/*
 * Lets a test set up and observe the plug-in through exported functions that address devices by
 * integer handle and families by 0 or 1. Device calls go through withDevice, which looks the
 * handle up under the shared FamilyState mutex; family settings are written into that family's
 * configuration, where the family object reads them when the host next calls it. An unknown handle
 * or family changes nothing and yields a default such as 0, null or -1. The report functions run
 * the other way: they find the attached family object, let go of the mutex, and call its host.
 */
#include "familystate.h"
#include "hostinterfaces/valuerequest.h"
#include "testfamilymanager.h"

using TestFamily::FamilyState;

namespace {

// Runs the action with the shared mutex held, so the device can't be removed by a reset meanwhile.
// For an unknown handle the action is skipped, which is why callers set their default answer
// before the call.
template <class Action>
void withDevice(int handle, Action action) {
  std::lock_guard lock(FamilyState::instance().mutex);
  if (TestFamily::TestDevice* device = FamilyState::instance().device(handle)) {
    action(*device);
  }
}

}  // namespace

// Puts both families back to their default settings and zero counters and destroys the devices.
// Handles start again at 0, and device pointers handed out earlier must no longer be used.
TESTFAMILY_EXPORT void TestFamilyReset() {
  FamilyState& state = FamilyState::instance();
  std::lock_guard lock(state.mutex);
  for (auto& family : state.families) {
    // The attached pointer reflects what the host has done, not a setting. Losing it here would
    // cut the report functions off from a family that is still attached.
    TestFamily::TestFamilyManager* attached = family.attached;
    family = TestFamily::FamilyConfig{};
    family.attached = attached;
  }
  state.devices.clear();
}

// Returns the new device's handle, which is its index in the list shared by both families: with
// three devices present, the fourth gets 3. Devices are appended and go away together in a reset,
// so a handle stays valid until then.
TESTFAMILY_EXPORT int TestFamilyAddDevice(int family, const TestFamily::DeviceSpec* spec) {
  FamilyState& state = FamilyState::instance();
  std::lock_guard lock(state.mutex);
  if (!FamilyState::validFamily(family) || spec == nullptr) {
    return -1;
  }
  state.devices.push_back(std::make_unique<TestFamily::TestDevice>(family, *spec));
  return int(state.devices.size()) - 1;
}

TESTFAMILY_EXPORT void TestFamilySetAvailable(int device, bool available) {
  withDevice(device, [&](TestFamily::TestDevice& d) { d.setAvailable(available); });
}

TESTFAMILY_EXPORT void TestFamilySetStateFlags(int device, uint32_t flags) {
  withDevice(device, [&](TestFamily::TestDevice& d) { d.stateFlags = flags; });
}

TESTFAMILY_EXPORT void TestFamilySetDeviceFlags(int device, uint32_t flags) {
  withDevice(device, [&](TestFamily::TestDevice& d) { d.deviceFlags = flags; });
}

TESTFAMILY_EXPORT void TestFamilySetFirmwareVersion(int device, int32_t version) {
  withDevice(device, [&](TestFamily::TestDevice& d) { d.firmwareVersion = version; });
}

TESTFAMILY_EXPORT void TestFamilySetUpdateResult(int device, int32_t result) {
  withDevice(device, [&](TestFamily::TestDevice& d) { d.setUpdateResult(result); });
}

TESTFAMILY_EXPORT void TestFamilySetFirmwareInfo(int device, const char* installed, const char* available) {
  withDevice(device, [&](TestFamily::TestDevice& d) { d.setFirmwareInfo(installed, available); });
}

// The plan is dereferenced inside the action, so null has to be turned away first; the device then
// keeps its previous plan.
TESTFAMILY_EXPORT void TestFamilySetUpdatePlan(int device, const TestFamily::UpdatePlan* plan) {
  if (plan != nullptr) {
    withDevice(device, [&](TestFamily::TestDevice& d) { d.setUpdatePlan(*plan); });
  }
}

// True means that a blocked update accepted this result. An unknown handle and a device with no
// blocked update both give false.
TESTFAMILY_EXPORT bool TestFamilyEndUpdate(int device, int32_t result) {
  bool ended = false;
  withDevice(device, [&](TestFamily::TestDevice& d) { ended = d.endBlockedUpdate(result); });
  return ended;
}

TESTFAMILY_EXPORT TestFamily::UpdateCounters TestFamilyUpdateCounters(int device) {
  TestFamily::UpdateCounters counters{};
  withDevice(device, [&](TestFamily::TestDevice& d) { counters = d.updateCounters(); });
  return counters;
}

TESTFAMILY_EXPORT uint32_t TestFamilyServerId(int device) {
  uint32_t id = 0;
  withDevice(device, [&](TestFamily::TestDevice& d) { id = d.serverId; });
  return id;
}

TESTFAMILY_EXPORT void* TestFamilyServerKey(int device) {
  void* key = nullptr;
  withDevice(device, [&](TestFamily::TestDevice& d) { key = d.getServerKey(); });
  return key;
}

// The pointer is converted to the host interface before it becomes void*, so the caller must cast
// it back to exactly that interface. It is used after the mutex is released and is valid until the
// next reset.
TESTFAMILY_EXPORT void* TestFamilyHostDevice(int device) {
  Gearbay::Host::HostDeviceInterface* face = nullptr;
  withDevice(device, [&](TestFamily::TestDevice& d) { face = &d; });
  return face;
}

// Does nothing for a device created without servesCascading, as such a device has no cascade
// server.
TESTFAMILY_EXPORT void TestFamilySetMaster(int device, const char* masterClassId, const char* masterDeviceId) {
  withDevice(device, [&](TestFamily::TestDevice& d) {
    if (d.cascadeServer() != nullptr) d.cascadeServer()->setMaster(masterClassId, masterDeviceId);
  });
}

TESTFAMILY_EXPORT void TestFamilySetAnswerCode(int device, uint32_t code) {
  withDevice(device, [&](TestFamily::TestDevice& d) {
    if (d.cascadeServer() != nullptr) d.cascadeServer()->setAnswerCode(code);
  });
}

TESTFAMILY_EXPORT TestFamily::ServerCounters TestFamilyServerCounters(int device) {
  TestFamily::ServerCounters counters{};
  withDevice(device, [&](TestFamily::TestDevice& d) {
    if (d.cascadeServer() != nullptr) counters = d.cascadeServer()->counters();
  });
  return counters;
}

TESTFAMILY_EXPORT void TestFamilySetAttachResult(int family, int32_t result) {
  std::lock_guard lock(FamilyState::instance().mutex);
  if (FamilyState::validFamily(family)) {
    FamilyState::instance().families[family].attachResult = result;
  }
}

TESTFAMILY_EXPORT void TestFamilySetFactoryFails(int family, bool fails) {
  std::lock_guard lock(FamilyState::instance().mutex);
  if (FamilyState::validFamily(family)) {
    FamilyState::instance().families[family].factoryFails = fails;
  }
}

TESTFAMILY_EXPORT void TestFamilySetAnswersConstructorHook(int family, bool answers) {
  std::lock_guard lock(FamilyState::instance().mutex);
  if (FamilyState::validFamily(family)) {
    FamilyState::instance().families[family].answersConstructorHook = answers;
  }
}

TESTFAMILY_EXPORT void TestFamilySetThrowFrom(int family, int32_t place) {
  std::lock_guard lock(FamilyState::instance().mutex);
  if (FamilyState::validFamily(family)) {
    FamilyState::instance().families[family].throwFrom = place;
  }
}

// A code other than 0 makes the family report it to the host from within its next detach; 0 turns
// that off.
TESTFAMILY_EXPORT void TestFamilySetReportOnDetach(int family, int32_t code) {
  std::lock_guard lock(FamilyState::instance().mutex);
  if (FamilyState::validFamily(family)) {
    FamilyState::instance().families[family].reportOnDetach = code;
  }
}

namespace {

// Gives the family object whose attach succeeded, or null. The lock ends on return, so callers
// reach the host without holding the mutex; they rely on the family not being released in between.
TestFamily::TestFamilyManager* attachedFamily(int family) {
  std::lock_guard lock(FamilyState::instance().mutex);
  return FamilyState::validFamily(family) ? FamilyState::instance().families[family].attached : nullptr;
}

}  // namespace

TESTFAMILY_EXPORT void TestFamilyReportFamilyChanged(int family, int32_t code) {
  if (TestFamily::TestFamilyManager* manager = attachedFamily(family)) {
    manager->host()->familyChanged(manager, code);
  }
}

// The device alone is named by the caller; its family is read from the device to find the manager.
// Answers -1 without calling the host when the handle is unknown or the family isn't attached.
TESTFAMILY_EXPORT int32_t TestFamilyReportDeviceChanged(int device, int32_t code) {
  TestFamily::TestDevice* target = nullptr;
  withDevice(device, [&](TestFamily::TestDevice& d) { target = &d; });
  TestFamily::TestFamilyManager* manager = target != nullptr ? attachedFamily(target->family()) : nullptr;
  return manager != nullptr ? manager->host()->deviceChanged(manager, target, code) : -1;
}

TESTFAMILY_EXPORT void* TestFamilyAskHostServices(int family, uint32_t code, void* preset) {
  TestFamily::TestFamilyManager* manager = attachedFamily(family);
  Gearbay::Host::HostServicesInterface* services = manager != nullptr ? manager->host()->getHostServices() : nullptr;
  // Starts as the caller's preset, and the request carries its address. A host that leaves the
  // request unanswered is thereby visible: the preset comes back unchanged.
  void* answer = preset;
  if (services != nullptr) {
    Gearbay::Host::InterfaceRequest request(code, &answer);
    services->getValue(&request.header);
  }
  return answer;
}

TESTFAMILY_EXPORT TestFamily::Counters TestFamilyCounters(int family) {
  std::lock_guard lock(FamilyState::instance().mutex);
  return FamilyState::validFamily(family) ? FamilyState::instance().families[family].counters
                                          : TestFamily::Counters{};
}
