// The file system of a store that lives in memory (the embedded resources,
// the memory files, a mounted package): it is reached through the process's
// file system by protocol, or directly as a package's own. Operations a
// store does not take answer false; none of these stores is
// case-insensitive in the sense of IFileSystem (resources fold case
// themselves), and none lists its folders.
#pragma once

#include "qel/filesystem.h"

namespace QEL {

class StoreFileSystem : public IFileSystem {
 public:
  tresult queryInterface(const UID& requested, void** obj) override;

  bool fileExists(const IUrlBase& url) override {
    FileInfo info;
    return getFileInfo(info, url);
  }
  bool removeFile(const IUrlBase&, int) override { return false; }
  bool renameFile(const IUrlBase&, const IStringObject*, int) override { return false; }
  IFileIterator* newIterator(const IUrlBase&, int) override { return nullptr; }
  bool removeFolder(const IUrlBase&, int) override { return false; }
  bool hasCaseInsensitiveNames() override { return false; }
  bool moveFile(const IUrlBase&, const IUrlBase&, int, IUnknown*) override { return false; }
  bool copyFile(const IUrlBase&, const IUrlBase&, int, IUnknown*) override { return false; }
  void setCaseInsensitiveNames(bool) override {}
  bool replaceFile(const IUrlBase&, const IUrlBase&, int) override { return false; }
  bool removeStaleFile(const IUrlBase&, int) override { return false; }

 protected:
  ~StoreFileSystem() = default;
};

}  // namespace QEL
