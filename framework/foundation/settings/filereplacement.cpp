/*
 * Gives one save a randomly named temporary file beside its target and swaps it into the target's
 * place on commit. The constructor picks the name, the caller writes to that location, and the
 * destructor removes what was not committed. The fixed pattern of the names lets removeStale
 * recognise leftovers in the target's folder and pass them to the file system with an age limit.
 */
#include "foundation/settings/filereplacement.h"

#include <cstring>

#include "foundation/text/mutablecstring.h"
#include "foundation/text/uidtext.h"
#include "foundation/urls/urlinterface.h"
#include "qel/filesystem.h"
#include "qel/system.h"

namespace QEL {

namespace {

constexpr char kPrefix[] = "tempfile-";
// sizeof counts the closing zero, hence the minus one: the prefix has 9 characters and a whole
// temporary name 9 + 36 = 45.
constexpr int kPrefixLength = sizeof kPrefix - 1;
constexpr int kUIDLength = 36;  // the UID's text without the braces

String temporaryFileName() {
  UID uid{};
  QELCreateUID(&uid);
  char text[kUIDTextBufferSize];
  formatUID(uid, text);
  MutableCString name(kPrefix);
  // Starting at text + 1 steps over the opening brace, and the length stops before the closing
  // one.
  name.append(text + 1, kUIDLength);
  return String(name.str(), kEncodingAscii);
}

}  // namespace

// Only a reference to the target is kept, so the caller's URL must outlive this object.
FileReplacement::FileReplacement(const IUrl& targetUrl) : target(targetUrl) {
  temporary = target.cloneUrl();
  if (temporary == nullptr) {
    return;
  }
  // A leftover of the same name cannot be another save's (the name is
  // random); still, it is not ours to overwrite.
  IFileSystem* fileSystem = QELGetFileSystem();
  for (int attempt = 0; attempt < 4; ++attempt) {
    temporary->setName(temporaryFileName(), IUrlBase::kKeep);
    if (!fileSystem->fileExists(*temporary)) {
      break;
    }
  }
}

FileReplacement::~FileReplacement() {
  if (temporary == nullptr) {
    return;
  }
  if (!committed) {
    QELGetFileSystem()->removeFile(*temporary, 0);
  }
  temporary->release();
}

bool FileReplacement::commit() {
  if (temporary == nullptr || committed) {
    return false;
  }
  // A failed replacement leaves committed false, so the destructor still removes the temporary
  // file.
  committed = QELGetFileSystem()->replaceFile(target, *temporary, 0);
  return committed;
}

bool FileReplacement::isTemporaryName(const String& name) {
  const MutableCString text = MutableCString::fromString(name, kEncodingAscii);
  if (text.length() != kPrefixLength + kUIDLength || std::strncmp(text.str(), kPrefix, kPrefixLength) != 0) {
    return false;
  }
  for (int index = kPrefixLength; index < text.length(); ++index) {
    const char c = text.str()[index];
    const bool hex = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
    if (!(hex || c == '-')) {
      return false;
    }
  }
  return true;
}

void FileReplacement::removeStale(const IUrl& target) {
  // The climb to the folder is done on a clone, so that the caller's target stays as it is.
  IUrl* folder = target.cloneUrl();
  if (folder == nullptr) {
    return;
  }
  IFileSystem* fileSystem = QELGetFileSystem();
  if (folder->ascend()) {
    if (IFileIterator* entries = fileSystem->newIterator(*folder, FileIteratorMode::kFiles)) {
      while (const IUrlBase* entry = entries->nextUrl()) {
        // Every IUrlBase the file system hands out is the framework's IUrl.
        const auto* url = static_cast<const IUrl*>(entry);
        String name;
        url->getName(name, true);
        if (isTemporaryName(name)) {
          fileSystem->removeStaleFile(*url, kStaleSeconds);
        }
      }
      entries->release();
    }
  }
  folder->release();
}

}  // namespace QEL
