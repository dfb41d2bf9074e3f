// The process-wide file system over std::filesystem.
#pragma once

#include <atomic>

#include "qel/filesystem.h"

namespace QEL {

// Serves file requests given as Urls, from opening streams and listing folders to copying, moving,
// replacing and removing files. Callers reach the one object through instance(), since its
// constructor and destructor are private. The case flag is held here as a plain setting that
// callers store and read back.
class FileSystem final : public IFileSystem {
 public:
  static FileSystem& instance();

  tresult queryInterface(const UID& requested, void** obj) override;
  // Nothing is counted: the constant 1 means that no release destroys the object.
  uint32_t retain() override { return 1; }
  uint32_t release() override { return 1; }

  IByteStream* openStream(const IUrlBase& url, int mode, int options) override;
  bool fileExists(const IUrlBase& url) override;
  bool getFileInfo(FileInfo& info, const IUrlBase& url) override;
  bool removeFile(const IUrlBase& url, int mode) override;
  bool renameFile(const IUrlBase& url, const IStringObject* newName, int mode) override;
  IFileIterator* newIterator(const IUrlBase& folder, int mode) override;
  bool removeFolder(const IUrlBase& url, int mode) override;
  bool hasCaseInsensitiveNames() override { return caseInsensitive_.load(std::memory_order_relaxed); }
  bool moveFile(const IUrlBase& destination, const IUrlBase& source, int mode, IUnknown* progress) override;
  bool copyFile(const IUrlBase& destination, const IUrlBase& source, int mode, IUnknown* progress) override;
  void setCaseInsensitiveNames(bool insensitive) override {
    caseInsensitive_.store(insensitive, std::memory_order_relaxed);
  }
  bool replaceFile(const IUrlBase& destination, const IUrlBase& source, int mode) override;
  bool removeStaleFile(const IUrlBase& url, int minimumAgeSeconds) override;

 private:
  FileSystem() = default;
  ~FileSystem() = default;

  // Relaxed access keeps the flag itself whole between threads but orders no other memory around
  // it.
  std::atomic<bool> caseInsensitive_{false};
};

}  // namespace QEL
