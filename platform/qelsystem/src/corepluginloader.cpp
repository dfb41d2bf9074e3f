// Loading "Core" plug-ins. Libraries stay loaded for the life of the process:
// the plug-in manager keeps their class records and may still make instances.
#include <dlfcn.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "coreclassfactory.h"
#include "pluginlog.h"
#include "qel/coreplugins.h"
#include "qel/plugins.h"

namespace {

std::mutex loadedMutex;
std::set<void*>& loadedLibraries() {
  static std::set<void*> loaded;
  return loaded;
}

bool looksLikeSharedLibrary(const std::filesystem::path& path) {
  std::string name = path.filename().string();
  return name.size() > 3 && (name.ends_with(".so") || name.find(".so.") != std::string::npos);
}

}  // namespace

QEL_EXPORT int QELScanCorePlugIns(const char* folder) {
  if (folder == nullptr || folder[0] == '\0') {
    return 0;
  }
  std::error_code error;
  std::vector<std::filesystem::path> candidates;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    if (entry.is_regular_file(error) && looksLikeSharedLibrary(entry.path())) {
      candidates.push_back(entry.path());
    }
  }
  // A fixed order, so the classes of several plug-ins list the same every start.
  std::sort(candidates.begin(), candidates.end());
  int registered = 0;
  for (const auto& path : candidates) {
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
      // A missing dependency shows here: dlerror names it.
      const char* reason = dlerror();
      QEL::logRefusedPlugIn(path.string(), reason != nullptr ? reason : "it cannot be opened");
      continue;
    }
    {
      std::lock_guard lock(loadedMutex);
      if (!loadedLibraries().insert(library).second) {
        dlclose(library);  // scanned before: drops the count this dlopen added
        continue;
      }
    }
    auto getBundle = reinterpret_cast<QEL::CoreGetClassInfoBundleFunction>(
        dlsym(library, QEL::kCoreClassInfoBundleExport));
    const QEL::CoreClassInfoBundle* bundle = nullptr;
    bool threw = false;
    std::string reason;
    if (getBundle == nullptr) {
      reason = std::string("it exports no ") + QEL::kCoreClassInfoBundleExport;
    } else {
      // Nothing a plug-in throws may end the program.
      try {
        bundle = getBundle(QEL::kCoreClassInfoBundleVersion);
      } catch (...) {
        threw = true;
        reason = "its class bundle call failed: " + QEL::describeCaughtException();
      }
      if (bundle == nullptr && reason.empty()) {
        reason = "it offers no class bundle of version " + std::to_string(QEL::kCoreClassInfoBundleVersion);
      }
    }
    if (bundle == nullptr) {
      QEL::logRefusedPlugIn(path.string(), reason);
      // A library that threw stays loaded (and listed, so it is not asked
      // again): unloading would run its destructors over whatever state the
      // throw left.
      if (!threw) {
        std::lock_guard lock(loadedMutex);
        loadedLibraries().erase(library);
        dlclose(library);
      }
      continue;
    }
    auto* factory = new QEL::CoreClassFactory(*bundle);
    if (QELGetPlugInManager()->registerClassFactory(factory) == QEL::kResultOk) {
      ++registered;
    }
    factory->release();
  }
  return registered;
}
