#include "filesystemutilities.h"

#include <string>
#include <string_view>

#include "filesystempaths.h"
#include "qel/text.h"

namespace QEL {

namespace {

// Enough for any folder a person fills by hand; beyond it the search gives up
// instead of probing the disk without end.
constexpr int kLastSuffix = 9999;

bool isIllegalInName(char16_t c) {
  return c < 0x20 || c == u'<' || c == u'>' || c == u':' || c == u'"' || c == u'/' || c == u'\\' ||
         c == u'|' || c == u'?' || c == u'*' || c == 0x7F;
}

}  // namespace

FileSystemUtilities& FileSystemUtilities::instance() {
  static FileSystemUtilities* const utilities = new FileSystemUtilities();
  return *utilities;
}

tresult FileSystemUtilities::queryInterface(const UID& requested, void** obj) {
  if (obj == nullptr) {
    return kNoInterface;
  }
  if (requested == kIUnknownUID || requested == IFileUtilities::iid) {
    *obj = static_cast<IFileUtilities*>(this);
    return kResultOk;
  }
  *obj = nullptr;
  return kNoInterface;
}

bool FileSystemUtilities::makeUnique(IFileSystem& fileSystem, IUrlBase& url, bool forceSuffix) {
  std::string path;
  if (!FileSystemPaths::localPathOf(url, path)) {
    return false;
  }
  if (!forceSuffix && !fileSystem.fileExists(url)) {
    return true;
  }
  const std::string_view name = FileSystemPaths::lastNameOf(path);
  const std::string folder = path.substr(0, path.size() - name.size());
  // A leading dot starts a hidden name, not an extension.
  const size_t dot = name.rfind('.');
  const bool hasExtension = dot != std::string_view::npos && dot > 0;
  const std::string stem(hasExtension ? name.substr(0, dot) : name);
  const std::string extension(hasExtension ? name.substr(dot) : std::string_view());

  IUrlBase* probe = nullptr;
  url.clone(probe);
  if (probe == nullptr) {
    return false;
  }
  bool found = false;
  std::string candidate;
  for (int suffix = 2; suffix <= kLastSuffix && !found; ++suffix) {
    candidate = folder + stem + " " + std::to_string(suffix) + extension;
    probe->fromPosixPath(candidate.c_str(), IUrlBase::kKeep);
    found = !fileSystem.fileExists(*probe);
  }
  probe->release();
  if (found) {
    url.fromPosixPath(candidate.c_str(), IUrlBase::kKeep);
  }
  return found;
}

IStringObject* FileSystemUtilities::createLegalFileName(const IStringObject* name) {
  std::u16string text;
  if (name != nullptr && name->characters() != nullptr) {
    text.assign(name->characters(), size_t(name->length() > 0 ? name->length() : 0));
  }
  for (char16_t& c : text) {
    if (isIllegalInName(c)) {
      c = u'_';
    }
  }
  // Windows drops trailing dots and spaces from names, so two names that
  // differ only there would meet in one file.
  while (!text.empty() && (text.back() == u'.' || text.back() == u' ')) {
    text.pop_back();
  }
  IStringObject* legal = QELGetEmptyString()->clone();
  if (legal != nullptr) {
    legal->assignChars(text.data(), int(text.size()));
  }
  return legal;
}

}  // namespace QEL

QEL_EXPORT QEL::IFileUtilities* QELGetFileUtilities() { return &QEL::FileSystemUtilities::instance(); }
