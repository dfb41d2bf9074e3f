// The file types that the framework asks for by kind, extension, MIME type
// or location.
#pragma once

#include <string_view>

#include "qel/filetypes.h"

namespace QEL {

class FileTypeRegistry final : public IFileTypeRegistry {
 public:
  static FileTypeRegistry& instance();

  tresult queryInterface(const UID& requested, void** obj) override;
  uint32_t retain() override { return 1; }
  uint32_t release() override { return 1; }

  const FileTypeRecord* getFileTypeOfKind(int kind) const override;
  const FileTypeRecord* getFileTypeOfUrl(const IUrlBase& url) const override;
  const FileTypeRecord* getFileTypeOfExtension(const IStringObject* extension) const override;
  const FileTypeRecord* getFileTypeOfMimeType(const IStringObject* mimeType) const override;

 private:
  const FileTypeRecord* findExtension(std::string_view extension) const;

  FileTypeRegistry() = default;
  ~FileTypeRegistry() = default;
};

}  // namespace QEL
