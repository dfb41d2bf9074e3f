/*
 * Answers where the system folders are and what time it is, from an identity, folder overrides and
 * an optional replacement clock. Setters change that state under one mutex. Readers copy or
 * resolve under the mutex, then call out to the URL object or the clock after releasing it. The
 * exported functions at the end act on the same instance that QELGetSystem returns.
 */
#include "systemservice.h"

#include <chrono>

#include "filesystempaths.h"

namespace QEL {

SystemService& SystemService::instance() {
  // Deliberately leaked: settings are saved from exit handlers that may run
  // after the static destructors.
  static SystemService* const service = new SystemService();
  return *service;
}

tresult SystemService::queryInterface(const UID& requested, void** obj) {
  if (obj == nullptr) {
    return kNoInterface;
  }
  if (requested == kIUnknownUID || requested == ISystemService::iid) {
    *obj = static_cast<ISystemService*>(this);
    return kResultOk;
  }
  *obj = nullptr;
  return kNoInterface;
}

void SystemService::setIdentity(const IStringObject* company, const IStringObject* title, int /*flags*/) {
  // Both names are turned into single folder names before locking: "Audio/Video" becomes
  // "Audio_Video" and cannot add a path level.
  SystemServiceFolders::Identity identity{SystemServiceFolders::folderNameOf(FileSystemPaths::utf8Of(company)),
                                          SystemServiceFolders::folderNameOf(FileSystemPaths::utf8Of(title))};
  std::lock_guard lock(mutex_);
  identity_ = std::move(identity);
}

bool SystemService::getLocation(IUrlBase& location, uint32_t kind) {
  std::string path;
  {
    std::lock_guard lock(mutex_);
    path = SystemServiceFolders::resolve(kind, identity_, overrides_);
  }
  // Empty means an unknown kind or a root that could not be found; location is then left
  // untouched.
  if (path.empty()) {
    return false;
  }
  return location.fromPosixPath(path.c_str(), IUrlBase::kFolder);
}

int64_t SystemService::getTime() {
  TickFunction function = nullptr;
  void* context = nullptr;
  {
    std::lock_guard lock(mutex_);
    // Function and context are copied together, so a concurrent setTimeFunction cannot pair one
    // clock with another's context.
    function = timeFunction_;
    context = timeContext_;
  }
  // Called outside the lock so that a replacement clock may read the service itself.
  if (function != nullptr) {
    return function(context);
  }
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
}

void SystemService::setFolder(uint32_t kind, const char* path) {
  std::lock_guard lock(mutex_);
  // Null brings back the default folder. An empty path remains an override and makes getLocation
  // return false for that kind.
  if (path == nullptr) {
    overrides_.erase(kind);
  } else {
    overrides_[kind] = path;
  }
}

// A null function brings back the system clock. A getTime that has already copied the old pair may
// still call it after this returns, so the old context must outlive such calls.
void SystemService::setTimeFunction(TickFunction function, void* context) {
  std::lock_guard lock(mutex_);
  timeFunction_ = function;
  timeContext_ = function != nullptr ? context : nullptr;
}

}  // namespace QEL

QEL_EXPORT QEL::ISystemService* QELGetSystem() { return &QEL::SystemService::instance(); }

QEL_EXPORT void QELSetSystemFolder(uint32_t kind, const char* path) {
  QEL::SystemService::instance().setFolder(kind, path);
}

QEL_EXPORT void QELSetSystemTimeFunction(QEL::TickFunction function, void* context) {
  QEL::SystemService::instance().setTimeFunction(function, context);
}
