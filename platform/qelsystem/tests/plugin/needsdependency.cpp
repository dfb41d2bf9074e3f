// A "Core" plug-in that needs a library the loader cannot find: its load
// fails before any of its code runs.
#include <cstdint>

extern "C" int gearbayTestDependencyValue();

extern "C" __attribute__((visibility("default"))) const void* CoreGetClassInfoBundle(int32_t) {
  // Never reached; the call keeps the library among the plug-in's needs.
  static_cast<void>(gearbayTestDependencyValue());
  return nullptr;
}
