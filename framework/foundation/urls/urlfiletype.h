// FileType: the description, extension and MIME type of a kind of file.
#pragma once

#include "foundation/text/string.h"

namespace QEL {

struct FileTypeRecord;

struct FileType {
  FileType() = default;
  // UTF-8 texts; null or empty gives an empty String.
  FileType(const char* descriptionText, const char* extensionText, const char* mimeTypeText);
  // A copy of a type that the file-type registry hands out.
  explicit FileType(const FileTypeRecord& record);

  void clear();

  String description;
  String extension;  // without the dot
  String mimeType;
};

}  // namespace QEL
