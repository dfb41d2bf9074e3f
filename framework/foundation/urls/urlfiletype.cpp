/*
 * Fills a file type's three texts from UTF-8 strings or from a table record, which passes through
 * the same constructor, and can empty them all again.
 */
#include "foundation/urls/urlfiletype.h"

#include "qel/filetypes.h"

namespace QEL {

FileType::FileType(const char* descriptionText, const char* extensionText, const char* mimeTypeText) {
  description.assign(descriptionText, kEncodingUtf8);
  extension.assign(extensionText, kEncodingUtf8);
  mimeType.assign(mimeTypeText, kEncodingUtf8);
}

FileType::FileType(const FileTypeRecord& record) : FileType(record.description, record.extension, record.mimeType) {}

void FileType::clear() {
  description.clear();
  extension.clear();
  mimeType.clear();
}

}  // namespace QEL
