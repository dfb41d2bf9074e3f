// The plug-in's one export and its class records.
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "familystate.h"
#include "hostinterfaces/classinfobundle.h"
#include "testfamilymanager.h"

namespace TestFamily {
namespace {

using namespace Gearbay::Host;

bool throwsFrom(const char* place) {
  const char* chosen = std::getenv("TESTFAMILY_THROW_FROM");
  return chosen != nullptr && std::strcmp(chosen, place) == 0;
}

// Static initialisers run inside the loader, where nothing they throw can be
// caught by the host: the plug-in catches it itself and offers no classes.
bool setUpStatics() {
  try {
    if (throwsFrom("static")) {
      throw std::runtime_error("test family: static initialiser");
    }
    return true;
  } catch (const std::exception&) {
    return false;
  }
}
const bool staticsReady = setUpStatics();

void* createFamily(int family, uint32_t code) {
  {
    std::lock_guard lock(FamilyState::instance().mutex);
    const FamilyConfig& config = FamilyState::instance().families[family];
    if (config.throwFrom == kThrowFromFactory) {
      throw std::runtime_error("test family: factory");
    }
    if (code != kDeviceFamilyManagerCode || config.factoryFails) {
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
  // No catch here: the host must stand a plug-in that lets this out.
  if (TestFamily::throwsFrom("bundle")) {
    throw std::runtime_error("test family: bundle call");
  }
  return version == Gearbay::Host::kClassInfoBundleVersion && TestFamily::staticsReady ? &TestFamily::bundle
                                                                                       : nullptr;
}
