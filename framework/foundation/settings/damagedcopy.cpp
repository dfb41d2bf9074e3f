/*
 * Copies a file byte for byte under a free name in its own folder and hands the caller the
 * location of the copy. The name is built and made unique first; then the bytes go to the
 * temporary file of a FileReplacement, and only a complete copy is committed under the new name. A
 * failure after the location was made releases it again and ends in null.
 */
#include "foundation/settings/damagedcopy.h"

#include "foundation/settings/filereplacement.h"
#include "foundation/text/string.h"
#include "foundation/urls/urlinterface.h"
#include "qel/filesystem.h"
#include "qel/system.h"

namespace QEL::DamagedCopy {

namespace {

bool copyBytes(IByteStream& from, IByteStream& to) {
  char buffer[16 * 1024];
  for (;;) {
    // A count of 0 is the end of the file and the one way to succeed; a negative count or a short
    // write fails the copy.
    const int got = from.read(buffer, static_cast<int>(sizeof buffer));
    if (got < 0) {
      return false;
    }
    if (got == 0) {
      return true;
    }
    if (to.write(buffer, got) != got) {
      return false;
    }
  }
}

// Written through a temporary file like every save, so that a copy that
// stops halfway never stands under the copy's name.
bool writeCopy(const IUrl& file, const IUrl& copy) {
  IFileSystem* fileSystem = QELGetFileSystem();
  FileReplacement replacement(copy);
  IUrl* temporary = replacement.getTemporary();
  if (temporary == nullptr) {
    return false;
  }
  IByteStream* source = fileSystem->openStream(file, FileOpenMode::kReadFile, 0);
  if (source == nullptr) {
    return false;
  }
  IByteStream* target = fileSystem->openStream(*temporary, FileOpenMode::kCreateFile, 0);
  const bool copied = target != nullptr && copyBytes(*source, *target);
  // Both streams are released before commit, which needs the temporary file closed.
  source->release();
  if (target != nullptr) {
    target->release();
  }
  return copied && replacement.commit();
}

}  // namespace

IUrl* keepBeside(const IUrl& file) {
  IUrl* copy = file.cloneUrl();
  IFileUtilities* utilities = QELGetFileUtilities();
  if (copy == nullptr || utilities == nullptr) {
    if (copy != nullptr) {
      copy->release();
    }
    return nullptr;
  }
  String name;
  file.getName(name, false);
  name.append(String(" (damaged)"));
  // The mark goes before the extension, so "User.settings" becomes "User (damaged).settings" and
  // keeps its file type.
  String extension;
  if (file.getExtension(extension)) {
    name.append(String(".")).append(extension);
  }
  copy->setName(name, IUrlBase::kFile);
  if (!utilities->makeUnique(*QELGetFileSystem(), *copy, false) || !writeCopy(file, *copy)) {
    copy->release();
    return nullptr;
  }
  return copy;
}

}  // namespace QEL::DamagedCopy
