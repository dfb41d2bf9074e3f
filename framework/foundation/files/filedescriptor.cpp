/*
 * Answers questions about a file from values put in earlier through the setters, without going to
 * the file system. The title and the type are worked out from the stored file name when asked for,
 * and each getter's bool tells whether there is something to report.
 */
#include "foundation/files/filedescriptor.h"

#include <string_view>

#include "foundation/storage/attributes.h"
#include "foundation/base/ownedpointers.h"
#include "foundation/urls/urlfiletype.h"
#include "foundation/urls/urltext.h"
#include "qel/filetypes.h"

namespace QEL {

QEL_DEFINE_CLASS(FileDescriptor, Object, nullptr);

FileDescriptor::FileDescriptor(const FileDescriptor& other)
    : Object(other),
      IFileDescriptor(),
      fileName(other.fileName),
      title(other.title),
      fileSize(other.fileSize),
      fileTime(other.fileTime) {
  // Both descriptors now point at one Attributes object, so a change inside it shows in both,
  // while setMetaInfo replaces it for one alone.
  assignRetained(metaInfo, other.metaInfo);
}

FileDescriptor::~FileDescriptor() { releaseAndClear(metaInfo); }

tresult FileDescriptor::queryInterface(const UID& interfaceId, void** obj) {
  if (interfaceId == IFileDescriptor::iid) {
    *obj = static_cast<IFileDescriptor*>(this);
    retain();
    return kResultOk;
  }
  return Object::queryInterface(interfaceId, obj);
}

void FileDescriptor::setMetaInfo(Attributes* attributes) { assignRetained(metaInfo, attributes); }

bool FileDescriptor::getTitle(String& out) const {
  if (!title.isEmpty()) {
    out = title;
    return true;
  }
  const std::u16string_view name = UrlText::view(fileName);
  // The last dot counts: "song.tar.gz" gives "song.tar", while "notes" and ".profile" are returned
  // whole.
  const size_t dot = name.rfind(u'.');
  // A leading dot marks a hidden file (".profile"), not an extension.
  out = dot == std::u16string_view::npos || dot == 0 ? fileName : UrlText::make(name.substr(0, dot));
  return !out.isEmpty();
}

bool FileDescriptor::getFileName(String& out) const {
  out = fileName;
  return true;
}

bool FileDescriptor::getFileType(FileType& out) const {
  const std::u16string_view name = UrlText::view(fileName);
  const size_t dot = name.rfind(u'.');
  // A leading dot does count here, unlike in getTitle: ".profile" has the extension "profile".
  // "notes" and "notes." have none, and out is left untouched.
  if (dot == std::u16string_view::npos || dot + 1 == name.size()) {
    return false;
  }
  const String extension = UrlText::make(name.substr(dot + 1));
  const FileTypeRecord* record = QELGetFileTypeRegistry()->getFileTypeOfExtension(extension.object());
  if (record != nullptr) {
    out = FileType(*record);
  } else {
    // Resets out first, so that nothing of an earlier type remains beside the unregistered
    // extension.
    out = FileType();
    out.extension = extension;
  }
  return true;
}

bool FileDescriptor::getFileSize(int64_t& out) const {
  // Zero is a known size, that of an empty file; negative values mean unknown.
  if (fileSize < 0) {
    return false;
  }
  out = fileSize;
  return true;
}

bool FileDescriptor::getFileTime(DateTime& out) const {
  // Written even when the answer is false, so the caller's earlier time is lost either way.
  out = fileTime;
  const DateTime unset;
  // Milliseconds do not count: a time of 1900-01-01 00:00:00 is no time.
  return !(fileTime.year == unset.year && fileTime.month == unset.month && fileTime.day == unset.day &&
           fileTime.hour == unset.hour && fileTime.minute == unset.minute && fileTime.second == unset.second);
}

bool FileDescriptor::getMetaInfo(IAttributeList& out) const {
  if (metaInfo == nullptr) {
    return false;
  }
  out.copyFrom(*metaInfo);
  return true;
}

}  // namespace QEL
