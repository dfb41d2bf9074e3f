/*
 * Looks up file type records in one fixed table by kind, extension, MIME type or URL. A URL is
 * reduced to the extension of its last path name and then takes the same route as a plain
 * extension; text comparisons ignore ASCII case. The results point into the constant table, so
 * they stay valid for the life of the process and callers must not free them. Lookups change
 * nothing, and null means no match.
 */
#include "filetyperegistry.h"

#include <string>

#include "filesystempaths.h"

namespace QEL {

namespace {

// No kind: reached by extension or MIME type only.
constexpr int kNoKind = 0;

struct RegisteredType {
  int kind;
  FileTypeRecord type;
};

// Searches return the first matching row, so order matters once two rows share a key. Extensions
// stand without their dot, because the URL lookup cuts it off too.
constexpr RegisteredType kRegisteredTypes[] = {
    {FileTypeKind::kText, {"Text File", "txt", "text/plain"}},
    {FileTypeKind::kXml, {"XML File", "xml", "text/xml"}},
    {FileTypeKind::kHtml, {"HTML File", "html", "text/html"}},
    {FileTypeKind::kJson, {"JSON File", "json", "application/json"}},
    {kNoKind, {"PNG Image", "png", "image/png"}},
};

}  // namespace

FileTypeRegistry& FileTypeRegistry::instance() {
  static FileTypeRegistry* const registry = new FileTypeRegistry();
  return *registry;
}

tresult FileTypeRegistry::queryInterface(const UID& requested, void** obj) {
  if (obj == nullptr) {
    return kNoInterface;
  }
  if (requested == kIUnknownUID || requested == IFileTypeRegistry::iid) {
    *obj = static_cast<IFileTypeRegistry*>(this);
    return kResultOk;
  }
  *obj = nullptr;
  return kNoInterface;
}

const FileTypeRecord* FileTypeRegistry::getFileTypeOfKind(int kind) const {
  // Without this check a request for kind 0 would match the PNG row, which carries that value only
  // as a marker.
  if (kind == kNoKind) {
    return nullptr;
  }
  for (const RegisteredType& registered : kRegisteredTypes) {
    if (registered.kind == kind) {
      return &registered.type;
    }
  }
  return nullptr;
}

const FileTypeRecord* FileTypeRegistry::findExtension(std::string_view extension) const {
  if (extension.empty()) {
    return nullptr;
  }
  for (const RegisteredType& registered : kRegisteredTypes) {
    if (FileSystemPaths::equalIgnoringAsciiCase(registered.type.extension, extension)) {
      return &registered.type;
    }
  }
  return nullptr;
}

const FileTypeRecord* FileTypeRegistry::getFileTypeOfUrl(const IUrlBase& url) const {
  std::string path;
  if (url.getType() == IUrlBase::kFolder || !FileSystemPaths::pathTextOf(url, path)) {
    return nullptr;
  }
  const std::string_view name = FileSystemPaths::lastNameOf(path);
  const size_t dot = name.rfind('.');
  // The last dot counts: "a.tar.png" gives "png". A name that ends in a dot gives an empty
  // extension, which findExtension answers with null.
  return dot == std::string_view::npos ? nullptr : findExtension(name.substr(dot + 1));
}

const FileTypeRecord* FileTypeRegistry::getFileTypeOfExtension(const IStringObject* extension) const {
  return findExtension(FileSystemPaths::utf8Of(extension));
}

const FileTypeRecord* FileTypeRegistry::getFileTypeOfMimeType(const IStringObject* mimeType) const {
  const std::string wanted = FileSystemPaths::utf8Of(mimeType);
  if (wanted.empty()) {
    return nullptr;
  }
  for (const RegisteredType& registered : kRegisteredTypes) {
    if (FileSystemPaths::equalIgnoringAsciiCase(registered.type.mimeType, wanted)) {
      return &registered.type;
    }
  }
  return nullptr;
}

}  // namespace QEL

QEL_EXPORT QEL::IFileTypeRegistry* QELGetFileTypeRegistry() { return &QEL::FileTypeRegistry::instance(); }
