// Files held in memory, named by "memory" Urls: the host and the path. A
// file is made by opening it to create (which empties one that exists),
// lives until it is removed, and is read and written by any number of
// streams at once; a stream keeps its file's bytes even after the file is
// removed. Safe from any thread.
#pragma once

#include "storefilesystem.h"

namespace QEL {

class MemoryFiles final : public StoreFileSystem {
 public:
  static MemoryFiles& instance();

  uint32_t retain() override { return 1; }
  uint32_t release() override { return 1; }

  IByteStream* openStream(const IUrlBase& url, int mode, int options) override;
  bool getFileInfo(FileInfo& info, const IUrlBase& url) override;
  bool removeFile(const IUrlBase& url, int mode) override;

 private:
  MemoryFiles() = default;
  ~MemoryFiles() = default;
};

}  // namespace QEL
