// A package read from a zip file, and the read-only file system over the
// files inside it, named by their paths relative to the package's root
// (whatever protocol and host the Url carries).
#pragma once

#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "qel/packages.h"
#include "qel/refcountedobject.h"
#include "storefilesystem.h"
#include "zippackagearchive.h"

namespace QEL {

class ZipPackage;

class ZipPackageFiles final : public StoreFileSystem {
 public:
  explicit ZipPackageFiles(ZipPackage& package) : package_(package) {}

  // The package's count: the file system lives as long as it.
  uint32_t retain() override;
  uint32_t release() override;

  IByteStream* openStream(const IUrlBase& url, int mode, int options) override;
  bool getFileInfo(FileInfo& info, const IUrlBase& url) override;

 private:
  ZipPackage& package_;
};

class ZipPackage final : public RefCountedObject<IPackage> {
 public:
  explicit ZipPackage(std::unique_ptr<ZipPackageArchive> archive);

  IFileSystem* getFileSystem() override { return &files_; }

  const std::vector<std::string>& fileNames() const { return archive_->fileNames(); }
  // The archive's reader is not shared between threads: one read at a time.
  ZipPackageArchive::Error read(const std::string& name, std::vector<uint8_t>& contents) {
    std::lock_guard<std::mutex> lock(reading_);
    return archive_->read(name, contents);
  }
  bool isFolder(const std::string& name) const { return folders_.count(name) > 0; }
  bool declaredSize(const std::string& name, uint64_t& size) const { return archive_->declaredSize(name, size); }

 private:
  ~ZipPackage() override = default;

  const std::unique_ptr<ZipPackageArchive> archive_;
  std::mutex reading_;
  // Every folder that a file's name passes through.
  std::set<std::string> folders_;
  ZipPackageFiles files_;
};

}  // namespace QEL
