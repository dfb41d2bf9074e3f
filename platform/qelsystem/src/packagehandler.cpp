/*
 * Opens zip files as packages and keeps the packages that are mounted under an id. Opening reads
 * the whole file into memory, has ZipPackageArchive parse the bytes and wraps the archive in a
 * ZipPackage; a failure is reported as a warning and gives null. Mounting, unmounting and finding
 * share one map under a mutex, and each mount holds one reference. The exported functions can put
 * another handler in front of the built-in one, while PackageMounts::find stays with the built-in
 * map.
 */
#include "packagehandler.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "filesystem.h"
#include "filesystempaths.h"
#include "problemreport.h"
#include "zippackage.h"

namespace QEL {

namespace {

// Far above any theme or snapshot pack; the file is read whole into memory.
constexpr int64_t kLargestPackage = 1ll << 30;

// The count is tested first, so fewer than four bytes give false without looking at them. 'P',
// 'K', 5, 6 passes, while 'P', 'K', 3, 6 does not, since the last two bytes must match as a pair.
bool startsAsZip(const uint8_t* bytes, int count) {
  // A local file header, or the end record of an archive without files.
  return count >= 4 && bytes[0] == 'P' && bytes[1] == 'K' &&
         ((bytes[2] == 3 && bytes[3] == 4) || (bytes[2] == 5 && bytes[3] == 6));
}

std::string describe(const IUrlBase& url) {
  std::string path;
  return FileSystemPaths::pathTextOf(url, path) ? "\"" + path + "\"" : std::string("a package");
}

bool readWhole(const IUrlBase& url, std::vector<uint8_t>& bytes) {
  IByteStream* stream = FileSystem::instance().openStream(url, FileOpenMode::kReadFile, 0);
  if (stream == nullptr) {
    ProblemReport::warn("The package " + describe(url) + " cannot be opened");
    return false;
  }
  const int length = stream->getLength();
  bool complete = false;
  if (length < 0 || int64_t(length) > kLargestPackage) {
    ProblemReport::warn("The package " + describe(url) + " is larger than a package may be");
  } else {
    bytes.resize(size_t(length));
    int at = 0;
    // A read may deliver less than asked, so the next one continues at the offset reached: for
    // length 10, reads of 6 and 4 move it to 6 and then 10. A count of zero or less stops early
    // and leaves the result incomplete. An empty file skips the loop and counts as complete.
    while (at < length) {
      const int count = stream->read(bytes.data() + at, length - at);
      if (count <= 0) {
        break;
      }
      at += count;
    }
    complete = at == length;
    if (!complete) {
      ProblemReport::warn("The package " + describe(url) + " could not be read whole");
    }
  }
  stream->release();
  return complete;
}

class ZipPackageHandler final : public IPackageHandler {
 public:
  tresult queryInterface(const UID& requested, void** obj) override {
    if (obj == nullptr) {
      return kNoInterface;
    }
    if (requested == kIUnknownUID || requested == IPackageHandler::iid) {
      *obj = static_cast<IPackageHandler*>(this);
      return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
  }
  uint32_t retain() override { return 1; }
  uint32_t release() override { return 1; }

  // Judges by the first four bytes alone, so true does not promise that openPackage will accept
  // the archive.
  bool isPackage(const IUrlBase& url) override {
    FileInfo info;
    if (!FileSystem::instance().getFileInfo(info, url) || (info.flags & FileInfo::kFolder) != 0) {
      return false;
    }
    IByteStream* stream = FileSystem::instance().openStream(url, FileOpenMode::kReadFile, 0);
    if (stream == nullptr) {
      return false;
    }
    uint8_t start[4] = {};
    const int count = stream->read(start, sizeof start);
    stream->release();
    return startsAsZip(start, count);
  }

  IPackage* openPackage(const IUrlBase& url, int /*options*/) override {
    std::vector<uint8_t> bytes;
    if (!readWhole(url, bytes)) {
      return nullptr;
    }
    ZipPackageArchive::Error error = ZipPackageArchive::Error::kNone;
    std::unique_ptr<ZipPackageArchive> archive = ZipPackageArchive::fromBytes(std::move(bytes), error);
    if (archive == nullptr) {
      ProblemReport::warn("The package " + describe(url) + " is refused: " + zipPackageErrorText(error));
      return nullptr;
    }
    return new ZipPackage(std::move(archive));
  }

  tresult mountPackage(IPackage* package, const char* id, int /*flags*/) override {
    if (package == nullptr || id == nullptr || id[0] == '\0' || std::strchr(id, '/') != nullptr) {
      return kResultFailed;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // emplace leaves an existing mount untouched, so a taken id gives kResultFalse and no
    // reference is added.
    if (!mounts_.emplace(id, package).second) {
      return kResultFalse;
    }
    package->retain();
    return kResultOk;
  }

  tresult unmountPackage(IPackage* package) override {
    IPackage* unmounted = nullptr;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      for (auto mount = mounts_.begin(); mount != mounts_.end(); ++mount) {
        // The map is walked in id order and only the first match goes: a package mounted under "a"
        // and "b" loses "a" and needs a second call for "b".
        if (mount->second == package) {
          unmounted = mount->second;
          mounts_.erase(mount);
          break;
        }
      }
    }
    if (unmounted == nullptr) {
      return kResultFalse;
    }
    // Released after the lock is dropped, because the last release may run the package's
    // destructor.
    unmounted->release();
    return kResultOk;
  }

  IPackage* find(const std::string& id) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = mounts_.find(id);
    if (found == mounts_.end()) {
      return nullptr;
    }
    // Retained while the lock is held; otherwise another thread could unmount the package and drop
    // its last reference before the caller gets it.
    found->second->retain();
    return found->second;
  }

 private:
  std::mutex mutex_;
  std::map<std::string, IPackage*> mounts_;
};

ZipPackageHandler& ownHandler() {
  // Allocated once and not deleted, so it can still be used while static destructors run.
  static ZipPackageHandler* const handler = new ZipPackageHandler();
  return *handler;
}

IPackageHandler* replacement = nullptr;

}  // namespace

IPackage* PackageMounts::find(const std::string& id) { return ownHandler().find(id); }

}  // namespace QEL

QEL_EXPORT QEL::IPackageHandler* QELGetPackageHandler() {
  return QEL::replacement != nullptr ? QEL::replacement : &QEL::ownHandler();
}

// The pointer is stored without a reference, so the handler must outlive its use here. Null brings
// the built-in handler back.
QEL_EXPORT void QELSetPackageHandler(QEL::IPackageHandler* handler) { QEL::replacement = handler; }
