// The file-type registry of the system library (qelsystem): the file types
// that the framework names by kind, extension, MIME type or location.
#pragma once

#include <cstddef>

#include "qel/filesystem.h"

namespace QEL {

class IStringObject;

// A registered type. Texts are UTF-8, live for the whole process, and are
// never null (an unknown part is "").
struct FileTypeRecord {
  const char* description;
  const char* extension;  // without the dot
  const char* mimeType;
};
static_assert(sizeof(FileTypeRecord) == 24);
static_assert(offsetof(FileTypeRecord, mimeType) == 16);

// Kinds of IFileTypeRegistry::getFileTypeOfKind.
namespace FileTypeKind {
constexpr int kText = 1;
constexpr int kXml = 2;
constexpr int kHtml = 3;
constexpr int kJson = 12;
}  // namespace FileTypeKind

// Extensions and MIME types are compared ignoring case. Every answer is null
// when no registered type fits.
class IFileTypeRegistry : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0x279B3B71, 0x6782, 0x4B95, 0x9D0B, 0x83A2C1647CC1);

  virtual const FileTypeRecord* getFileTypeOfKind(int kind) const = 0;  // 3
  // 7: by the extension of the Url's last name; a folder has no type.
  virtual const FileTypeRecord* getFileTypeOfUrl(const IUrlBase& url) const = 0;
  virtual const FileTypeRecord* getFileTypeOfExtension(const IStringObject* extension) const = 0;  // 8
  virtual const FileTypeRecord* getFileTypeOfMimeType(const IStringObject* mimeType) const = 0;    // 9

 protected:
  ~IFileTypeRegistry() = default;
};

}  // namespace QEL

QEL_EXPORT QEL::IFileTypeRegistry* QELGetFileTypeRegistry();
