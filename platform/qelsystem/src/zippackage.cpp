/*
 * Serves the files of an opened zip archive as a read-only file system. Each Url is first reduced
 * to a name that stays inside the package, and the package then answers from its folder set or its
 * archive. The file system has no reference count of its own but passes retain and release on to
 * the package that contains it.
 */
#include "zippackage.h"

#include <vector>

#include "readonlybytestream.h"
#include "virtualfilenames.h"

namespace QEL {

namespace {

bool nameInPackage(const IUrlBase& url, std::string& name) {
  VirtualFileNames::Parts parts;
  if (!VirtualFileNames::read(url, parts) || !VirtualFileNames::staysInside(parts.name)) {
    return false;
  }
  name = std::move(parts.name);
  return true;
}

}  // namespace

ZipPackage::ZipPackage(std::unique_ptr<ZipPackageArchive> archive) : archive_(std::move(archive)), files_(*this) {
  folders_.insert(std::string());
  for (const std::string& name : archive_->fileNames()) {
    // A file "a/b/c.txt" adds "a" and "a/b"; the root "" is there even when the archive lists no
    // files.
    for (size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1)) {
      folders_.insert(name.substr(0, slash));
    }
  }
}

uint32_t ZipPackageFiles::retain() { return package_.retain(); }
uint32_t ZipPackageFiles::release() { return package_.release(); }

IByteStream* ZipPackageFiles::openStream(const IUrlBase& url, int mode, int /*options*/) {
  std::string name;
  if ((mode & (FileOpenMode::kWrite | FileOpenMode::kCreate)) != 0 || !nameInPackage(url, name)) {
    return nullptr;
  }
  auto contents = std::make_shared<std::vector<uint8_t>>();
  if (package_.read(name, *contents) != ZipPackageArchive::Error::kNone) {
    return nullptr;
  }
  // Taken before the call, because the order in which arguments are evaluated is open and the last
  // one moves contents away.
  const uint8_t* bytes = contents->data();
  const size_t size = contents->size();
  return ReadOnlyByteStream::create(bytes, size, std::move(contents));
}

bool ZipPackageFiles::getFileInfo(FileInfo& info, const IUrlBase& url) {
  info = FileInfo{};
  std::string name;
  if (!nameInPackage(url, name)) {
    return false;
  }
  if (package_.isFolder(name)) {
    info.flags = FileInfo::kFolder;
    return true;
  }
  // From the directory: inflating a whole entry to learn its size costs as
  // much as the entry claims to hold.
  uint64_t size = 0;
  if (!package_.declaredSize(name, size)) {
    return false;
  }
  info.fileSize = int64_t(size);
  return true;
}

}  // namespace QEL
