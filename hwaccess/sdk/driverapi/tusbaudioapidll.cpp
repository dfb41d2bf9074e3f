/*
 * Loads a driver-API library, checks its version and fills a table with the addresses of its
 * functions. LoadByGUID turns a class id into a library path through the registry and passes it to
 * LoadByPathAndName, which examines the file, loads it, asks its two version entries about
 * compatibility and then resolves the entries its version calls for. Module, version and table
 * belong together: Unload resets all three, and while a module is held another load is refused.
 */
#include "sdk/driverapi/tusbaudioapidll.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "sdk/base/trace.h"
#include "sdk/base/utf16.h"
#include "sdk/driverapi/trustedfile.h"

namespace korsdk {

namespace {

constexpr const char* kLoad = "korsdk::TUsbAudioApiDll::LoadByPathAndName";
constexpr const char* kLoadByGuid = "korsdk::TUsbAudioApiDll::LoadByGUID";

// A version packs the major number in the upper 16 bits and the minor in the lower 16, so
// 0x00050003 is 5.3.
uint32_t majorOf(uint32_t version) { return version >> 16; }
uint32_t minorOf(uint32_t version) { return version & 0xFFFF; }

}  // namespace

TUsbAudioApiDll::~TUsbAudioApiDll() { Unload(); }

// The table is cleared with the module because its addresses point into the library and must not
// be called after dlclose. With nothing loaded this just resets the fields, so the destructor can
// call it in any state.
void TUsbAudioApiDll::Unload() {
  if (module_ != nullptr) {
    ::dlclose(module_);
    module_ = nullptr;
  }
  apiVersion_ = 0;
  table_ = TUsbAudioApiTable{};
}

uint32_t TUsbAudioApiDll::LoadByPathAndName(const std::string& path, uint32_t expectedMajor,
                                            uint32_t expectedMinor) {
  if (module_ != nullptr) {
    trace(globalTrace(), kTraceError, kLoad, "DLL is already loaded.");
    return kAlreadyLoaded;
  }
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    int error = errno;
    if (error == ENOENT || error == ENOTDIR) {
      trace(globalTrace(), kTraceError, kLoad, "DLL '{}' doesn't exist.", path);
      return kFileMissing;
    }
    // Other stat errors are only logged here; the steps below decide the result.
    trace(globalTrace(), kTraceError, kLoad, "GetFileAttributes({}) failed with {}", path, error);
  }
  // dlopen of a FIFO waits for a writer for ever, and a library that someone
  // else may change runs their code as this user: look at the file itself,
  // opened without waiting, before it is loaded.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) {
    struct stat opened {};
    const bool examined = ::fstat(fd, &opened) == 0;
    const std::string refusal = examined && S_ISREG(opened.st_mode) ? untrustedFileReason(opened, path, fd) : "";
    ::close(fd);
    // Tested before the refusal text, which is also empty for a file that was not examined or is
    // not regular.
    if (!examined || !S_ISREG(opened.st_mode)) {
      trace(globalTrace(), kTraceWarning, kLoad, "DLL '{}' refused: not a regular file.", path);
      return kWinErrorBadExeFormat;
    }
    if (!refusal.empty()) {
      trace(globalTrace(), kTraceWarning, kLoad, "DLL '{}' refused: {}.", path, refusal);
      return kWinErrorAccessDenied;
    }
  }
  // RTLD_NOW makes unresolved functions fail here instead of at their first call; RTLD_LOCAL keeps
  // the library's symbols from serving libraries loaded later.
  void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    // dlerror clears its message when read, so one call is made and its result kept.
    const char* reason = ::dlerror();
    trace(globalTrace(), kTraceError, kLoad, "LoadLibrary({}) failed with {}", path, kWinErrorModNotFound);
    trace(globalTrace(), kTraceError, kLoad, "{}", reason != nullptr ? reason : "");
    return kWinErrorModNotFound;
  }
  module_ = module;

  // A missing name unloads the library and empties the table, including entries set earlier, so
  // the caller only has to return the error.
  auto resolve = [&](TUsbAudioEntry entry) {
    const char* name = tUsbAudioEntryName(entry);
    void* address = ::dlsym(module_, name);
    if (address == nullptr) {
      trace(globalTrace(), kTraceError, kLoad, "GetProcAddress({}) failed {}", name, kWinErrorProcNotFound);
      Unload();
      return false;
    }
    setTUsbAudioEntry(table_, entry, address);
    return true;
  };

  // These two come first because the version decides which other entries are required. The ||
  // stops at the first failure, so no second lookup runs on the module that Unload has just
  // closed.
  if (!resolve(TUsbAudioEntry::TUSBAUDIO_GetApiVersion) || !resolve(TUsbAudioEntry::TUSBAUDIO_CheckApiVersion)) {
    return kWinErrorProcNotFound;
  }
  apiVersion_ = table_.TUSBAUDIO_GetApiVersion();
  if (table_.TUSBAUDIO_CheckApiVersion(expectedMajor, expectedMinor) == 0) {
    trace(globalTrace(), kTraceError, kLoad, "DLL API version is {}.{}. Supported version is {}.{}",
          majorOf(apiVersion_), minorOf(apiVersion_), expectedMajor, expectedMinor);
    return TLSTATUS_VERSION_MISMATCH;
  }
  // Said on every start: worded as the success it is.
  trace(globalTrace(), kTraceInfo, kLoad, "DLL API version {}.{} loaded, compatible with the supported version {}.{}",
        majorOf(apiVersion_), minorOf(apiVersion_), expectedMajor, expectedMinor);

  // Both sides are packed versions, so comparing integers orders them by major, then minor: a 5.3
  // library (0x00050003) skips an entry required from 5.5 (0x00050005), while a 5.5 library must
  // export it.
  for (const TUsbAudioEntryRequirement& requirement : tUsbAudioVersionedEntries()) {
    if (apiVersion_ >= requirement.requiredFrom && !resolve(requirement.entry)) {
      return kWinErrorProcNotFound;
    }
  }
  return TLSTATUS_SUCCESS;
}

uint32_t TUsbAudioApiDll::LoadByGUID(const DriverApiRegistry& registry, std::u16string_view classId,
                                     uint32_t expectedMajor, uint32_t expectedMinor) {
  std::string key = utf16ToUtf8(classId);
  DriverApiRegistry::Lookup lookup = registry.find(key);
  // Each failed step logs what was being sought, then returns the registry's status unchanged.
  switch (lookup.failedStep) {
    case DriverApiRegistry::Step::OpenFile:
      if (!lookup.refusal.empty()) {
        trace(globalTrace(), kTraceWarning, kLoadByGuid, "{} refused: {}.", registry.file().string(), lookup.refusal);
      }
      trace(globalTrace(), kTraceError, kLoadByGuid, "OpenKey({}) failed with {}", registry.file().string(),
            lookup.status);
      return lookup.status;
    case DriverApiRegistry::Step::OpenClass:
      trace(globalTrace(), kTraceError, kLoadByGuid, "OpenKey({}) failed with {}", key, lookup.status);
      return lookup.status;
    case DriverApiRegistry::Step::QueryPath:
      trace(globalTrace(), kTraceError, kLoadByGuid, "QueryString failed with {}", lookup.status);
      return lookup.status;
    case DriverApiRegistry::Step::None:
      break;
  }
  uint32_t status = LoadByPathAndName(lookup.libraryPath, expectedMajor, expectedMinor);
  if (status != TLSTATUS_SUCCESS) {
    trace(globalTrace(), kTraceError, kLoadByGuid, "LoadByPathAndName({}) failed with {:#x}", lookup.libraryPath,
          status);
  }
  return status;
}

}  // namespace korsdk
