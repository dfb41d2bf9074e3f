// Loading plug-in modules found by a folder scan. Modules stay loaded until
// unloadModules: their factories' classes may be alive anywhere.
#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "pluginlog.h"
#include "pluginmanager.h"
#include "qel/filesystem.h"
#include "qel/system.h"

namespace QEL {

namespace {

using GetClassFactory = IClassFactory* (*)();
// Nonzero agrees; every module defines the entry returning int.
using ModuleMain = int (*)(ModuleRef, int);

constexpr int kModuleStart = 1;
constexpr int kModuleStop = 2;
// Deep enough for any real layout; a link loop in the folder cannot run away.
constexpr int kMaxDepth = 16;

bool hasModuleExtension(const std::string& path) {
  static constexpr const char kExtension[] = ".so";
  constexpr size_t length = sizeof kExtension - 1;
  return path.size() > length && path.compare(path.size() - length, length, kExtension) == 0;
}

std::string posixPathOf(const IUrlBase& url) {
  if (!url.isNativePath()) {
    return {};
  }
  char buffer[PATH_MAX];
  if (!url.toPosixPath(buffer, sizeof buffer)) {
    return {};
  }
  return buffer;
}

}  // namespace

int PlugInManager::scanFolder(const IUrlBase& folder, const char* category, int flags, int /*reserved*/,
                              IUnknown* filter) {
  if (category == nullptr || std::strcmp(category, "Native") != 0) {
    return 0;
  }
  IFileFilterBase* fileFilter = nullptr;
  if (filter != nullptr) {
    // A filter that is no file filter cannot say yes to anything: scan nothing
    // rather than everything.
    if (filter->queryInterface(IFileFilterBase::iid, reinterpret_cast<void**>(&fileFilter)) != kResultOk ||
        fileFilter == nullptr) {
      return 0;
    }
  }
  const int loaded = scanPath(folder, flags, fileFilter, 0);
  if (fileFilter != nullptr) {
    fileFilter->release();
  }
  return loaded;
}

int PlugInManager::scanPath(const IUrlBase& folder, int flags, IFileFilterBase* filter, int depth) {
  IFileIterator* entries = QELGetFileSystem()->newIterator(folder, FileIteratorMode::kAll);
  if (entries == nullptr) {
    return 0;
  }
  int loaded = 0;
  // Subfolders are scanned after the files of this folder, each from its own
  // clone, since the iterator's Url is only valid until its next step.
  std::vector<IUrlBase*> subfolders;
  while (const IUrlBase* entry = entries->nextUrl()) {
    if (filter != nullptr && !filter->matches(*entry)) {
      continue;
    }
    if (entry->getType() == IUrlBase::kFolder) {
      if ((flags & kScanRecursive) != 0 && depth < kMaxDepth) {
        IUrlBase* copy = nullptr;
        entry->clone(copy);
        if (copy != nullptr) {
          subfolders.push_back(copy);
        }
      }
      continue;
    }
    const std::string path = posixPathOf(*entry);
    if (hasModuleExtension(path) && loadModule(path)) {
      ++loaded;
    }
  }
  entries->release();
  for (IUrlBase* subfolder : subfolders) {
    loaded += scanPath(*subfolder, flags, filter, depth + 1);
    subfolder->release();
  }
  return loaded;
}

bool PlugInManager::loadModule(const std::string& path) {
  char canonical[PATH_MAX];
  if (realpath(path.c_str(), canonical) == nullptr) {
    logRefusedPlugIn(path, std::string("its path cannot be resolved: ") + std::strerror(errno));
    return false;
  }
  for (const Module& module : modules_) {
    if (module.path == canonical) {
      return false;
    }
  }
  void* handle = dlopen(canonical, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    // A missing dependency shows here: dlerror names it.
    const char* reason = dlerror();
    logRefusedPlugIn(canonical, reason != nullptr ? reason : "it cannot be opened");
    return false;
  }
  auto getFactory = reinterpret_cast<GetClassFactory>(dlsym(handle, "QELGetClassFactory"));
  auto moduleMain = reinterpret_cast<ModuleMain>(dlsym(handle, "QELModuleMain"));
  if (getFactory == nullptr) {
    logRefusedPlugIn(canonical, "it exports no QELGetClassFactory");
    dlclose(handle);
    return false;
  }
  Dl_info info{};
  ModuleRef base = dladdr(reinterpret_cast<void*>(getFactory), &info) != 0 ? info.dli_fbase : handle;
  // Nothing a module throws may end the program. A module that threw stays
  // loaded: unloading would run its destructors over whatever the throw left.
  bool started = false;
  try {
    started = moduleMain == nullptr || moduleMain(base, kModuleStart) != 0;
  } catch (...) {
    logRefusedPlugIn(canonical, "its start failed: " + describeCaughtException());
    return false;
  }
  if (!started) {
    logRefusedPlugIn(canonical, "its start refused");
    dlclose(handle);
    return false;
  }
  IClassFactory* factory = nullptr;
  try {
    factory = getFactory();
  } catch (...) {
    logRefusedPlugIn(canonical, "its class factory call failed: " + describeCaughtException());
    return false;
  }
  if (factory == nullptr) {
    logRefusedPlugIn(canonical, "it offers no class factory");
    if (moduleMain != nullptr) {
      try {
        moduleMain(base, kModuleStop);
      } catch (...) {
        return false;
      }
    }
    dlclose(handle);
    return false;
  }
  registerClassFactory(factory);
  modules_.push_back(Module{canonical, handle, base, factory, moduleMain != nullptr});
  return true;
}

void PlugInManager::unloadModules() {
  while (!modules_.empty()) {
    Module module = modules_.back();
    modules_.pop_back();
    unregisterClassFactory(module.factory);
    module.factory->release();
    if (module.started) {
      auto moduleMain = reinterpret_cast<ModuleMain>(dlsym(module.handle, "QELModuleMain"));
      if (moduleMain != nullptr) {
        moduleMain(module.base, kModuleStop);
      }
    }
    dlclose(module.handle);
  }
}

}  // namespace QEL
