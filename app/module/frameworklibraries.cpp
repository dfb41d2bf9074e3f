/*
 * Calls each listed library's entry once going forwards at start and once going backwards at stop,
 * through a replaceable call whose default finds the entry in the process.
 */
#include "module/frameworklibraries.h"

#include <dlfcn.h>

#include <iterator>

#include "qel/base.h"

namespace Gearbay {

namespace {
using ModuleMain = int (*)(QEL::ModuleRef, int);
}

FrameworkLibraries::FrameworkLibraries(ModuleMainCall moduleMainCall)
    : call(moduleMainCall != nullptr ? moduleMainCall : &callLoadedModuleMain) {}

bool FrameworkLibraries::callLoadedModuleMain(const char* library, int reason) {
  // Only libraries already in the process count.
  void* handle = dlopen(library, RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) {
    return false;
  }
  auto entry = reinterpret_cast<ModuleMain>(dlsym(handle, "QELModuleMain"));
  if (entry != nullptr) {
    entry(handle, reason);
  }
  // RTLD_NOLOAD adds a reference when it succeeds; this gives back only that one.
  dlclose(handle);
  return entry != nullptr;
}

void FrameworkLibraries::start() {
  started = 0;
  for (const char* library : kLibraries) {
    started += call(library, kStart) ? 1 : 0;
  }
  running = true;
}

void FrameworkLibraries::stop() {
  if (!running) {
    return;
  }
  // Cleared before the calls, so a second stop calls nothing.
  running = false;
  for (auto it = std::rbegin(kLibraries); it != std::rend(kLibraries); ++it) {
    call(*it, kStop);
  }
  started = 0;
}

}  // namespace Gearbay
