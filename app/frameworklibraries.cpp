/*
 * Runs an entry function in a fixed list of libraries, front to back to start and back to front to
 * stop, so a library stops before those started ahead of it.
 */
#include "frameworklibraries.h"

#include <dlfcn.h>

#include <iterator>

#include "qel/base.h"

namespace Gearbay {

namespace {

constexpr const char* kLibraries[] = {"libqeltext.so", "libqelsystem.so", "libqelsecurity.so",
                                      "libqelnet.so", "libqelgui.so"};
constexpr int kStart = 1;
constexpr int kStop = 2;

using ModuleMain = int (*)(QEL::ModuleRef, int);

// Only libraries already in the process count; one that is not loaded, or
// lacks the entry, is skipped.
void callModuleMain(const char* library, int reason, int& counter) {
  // With RTLD_NOLOAD, dlopen answers null instead of loading the library. A handle it does answer
  // counts as one more reference, which dlclose gives back below.
  void* handle = dlopen(library, RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) {
    return;
  }
  if (auto entry = reinterpret_cast<ModuleMain>(dlsym(handle, "QELModuleMain"))) {
    entry(handle, reason);
    ++counter;
  }
  dlclose(handle);
}

}  // namespace

void FrameworkLibraries::start() {
  started = 0;
  for (const char* library : kLibraries) {
    callModuleMain(library, kStart, started);
  }
}

void FrameworkLibraries::stop() {
  int stopped = 0;
  for (auto it = std::rbegin(kLibraries); it != std::rend(kLibraries); ++it) {
    callModuleMain(*it, kStop, stopped);
  }
  started = 0;
}

}  // namespace Gearbay
