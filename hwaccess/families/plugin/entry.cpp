// The library's only export.
#include "families/plugin/familyfactories.h"

// C linkage keeps the name unmangled, so dlsym finds it as spelled here.
extern "C" __attribute__((visibility("default"))) const Gearbay::Host::ClassInfoBundle* CoreGetClassInfoBundle(
    int32_t version) {
  return classInfoBundle(version);
}
