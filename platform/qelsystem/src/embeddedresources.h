// The executable's embedded resources and the file system over them.
#pragma once

#include "storefilesystem.h"

namespace QEL {

class EmbeddedResources final : public StoreFileSystem {
 public:
  static EmbeddedResources& instance();

  uint32_t retain() override { return 1; }
  uint32_t release() override { return 1; }

  // Read-only: a mode that writes answers null.
  IByteStream* openStream(const IUrlBase& url, int mode, int options) override;
  bool getFileInfo(FileInfo& info, const IUrlBase& url) override;

 private:
  EmbeddedResources() = default;
  ~EmbeddedResources() = default;
};

}  // namespace QEL
