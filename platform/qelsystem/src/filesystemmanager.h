// Display strings of locations.
#pragma once

#include "qel/filesystem.h"

namespace QEL {

// A stateless singleton that makes display strings from Urls; its reference counts are constant,
// so releasing it never frees it.
class FileSystemManager final : public IFileManager {
 public:
  static FileSystemManager& instance();

  tresult queryInterface(const UID& requested, void** obj) override;
  uint32_t retain() override { return 1; }
  uint32_t release() override { return 1; }

  // The caller owns the returned reference; null means no memory.
  IStringObject* createDisplayString(const IUrlBase& url, int mode) override;

 private:
  FileSystemManager() = default;
  ~FileSystemManager() = default;
};

}  // namespace QEL
