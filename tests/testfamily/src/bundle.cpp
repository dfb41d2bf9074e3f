// The plug-in's one export and its class records.
#include "familystate.h"
#include "hostinterfaces/classinfobundle.h"
#include "testfamilymanager.h"

namespace TestFamily {
namespace {

using namespace Gearbay::Host;

void* createFamily(int family, uint32_t code) {
  {
    std::lock_guard lock(FamilyState::instance().mutex);
    if (code != kDeviceFamilyManagerCode || FamilyState::instance().families[family].factoryFails) {
      return nullptr;
    }
  }
  return static_cast<DeviceFamilyManagerInterface*>(new TestFamilyManager(family));
}

void* createFirstFamily(uint32_t code) { return createFamily(0, code); }
void* createSecondFamily(uint32_t code) { return createFamily(1, code); }

const ClassInfo firstClass{0, kHardwareFamilyCategory, "Gearbay Test Family", kFamilyClassId, "",
                           &createFirstFamily};
const ClassInfo secondClass{0, kHardwareFamilyCategory, "Gearbay Second Test Family", kSecondFamilyClassId, "",
                            &createSecondFamily};
const ClassInfo* const classes[] = {&firstClass, &secondClass};
const ClassInfoBundle bundle{2, classes, "vendor=Gearbay Tests"};

}  // namespace
}  // namespace TestFamily

extern "C" __attribute__((visibility("default"))) const Gearbay::Host::ClassInfoBundle* CoreGetClassInfoBundle(
    int32_t version) {
  return version == Gearbay::Host::kClassInfoBundleVersion ? &TestFamily::bundle : nullptr;
}
