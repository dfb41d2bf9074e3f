// Name rules on top of the file system: unique names and legal file names.
#pragma once

#include "qel/filesystem.h"

namespace QEL {

class FileSystemUtilities final : public IFileUtilities {
 public:
  static FileSystemUtilities& instance();

  tresult queryInterface(const UID& requested, void** obj) override;
  uint32_t retain() override { return 1; }
  uint32_t release() override { return 1; }

  bool makeUnique(IFileSystem& fileSystem, IUrlBase& url, bool forceSuffix) override;
  IStringObject* createLegalFileName(const IStringObject* name) override;

 private:
  FileSystemUtilities() = default;
  ~FileSystemUtilities() = default;
};

}  // namespace QEL
