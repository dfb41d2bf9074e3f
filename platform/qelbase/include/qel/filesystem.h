// The file services of the system library (qelsystem): streams over files,
// existence tests, removing, renaming, moving and copying, folder listings,
// display strings and unique names. Locations are the framework's Urls.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qel/base.h"
#include "qel/bytestream.h"

namespace QEL {

class IStringObject;

// The operations of the framework's IUrl that this library calls. The
// framework's IUrl derives from this class, so every IUrl reaches the
// library as an IUrlBase, and every IUrlBase that the library is handed is
// an IUrl. The library cannot name the framework's String, so it works with
// these operations only.
class IUrlBase : public IUnknown {
 public:
  // The identifier of the framework's IUrl.
  static constexpr UID iid = makeUID(0xBFCA729D, 0x5097, 0x4B38, 0x9F15, 0x5213F97900C4);

  // Types of a Url, and the requests that operations taking a type accept.
  static constexpr int kFile = 1;
  static constexpr int kFolder = 2;
  static constexpr int kDetect = 0;
  static constexpr int kKeep = -1;

  virtual void clone(IUrlBase*& out) const = 0;  // 3: a new Url (one reference), null without memory
  virtual int getType() const = 0;                // 7
  virtual bool isNativePath() const = 0;          // 24: the protocol is "file"
  // 25: the path in the Windows form (backslashes, "\\host\" in front of a
  // file Url with a host), cut to fit and terminated; whether the path is
  // not empty.
  virtual bool toNativePath(char16_t* buffer, int size) const = 0;
  // 27: "/" in front of an absolute path that lacks one, then the path in
  // UTF-8, cut to fit (never inside a character) and terminated; whether
  // the path is not empty. A path holding a zero character writes nothing
  // and answers false, since any C-string reader would see another path.
  virtual bool toPosixPath(char* buffer, int size) const = 0;
  // 28: protocol "file", no host, the UTF-8 path without one leading "/",
  // then the type request; true.
  virtual bool fromPosixPath(const char* utf8, int type) = 0;
  // The protocol and the host in UTF-8, cut to fit (never inside a
  // character) and terminated; whether the text is not empty. The file
  // system reads them to tell resources, memory files and the files of
  // mounted packages from the files on disk.
  virtual bool getProtocolText(char* buffer, int size) const = 0;
  virtual bool getHostText(char* buffer, int size) const = 0;

 protected:
  ~IUrlBase() = default;
};

// Open modes of IFileSystem::openStream; callers pass 6 to read and 19 to
// create a file for writing (an existing file is cut to nothing).
namespace FileOpenMode {
constexpr int kWrite = 1;
constexpr int kRead = 2;
constexpr int kShareRead = 4;  // others may read meanwhile; always so here
constexpr int kCreate = 16;    // with kWrite: create or truncate
constexpr int kReadFile = kRead | kShareRead;
constexpr int kCreateFile = kCreate | kRead | kWrite;
}  // namespace FileOpenMode

// Modes of IFileSystem::newIterator.
namespace FileIteratorMode {
constexpr int kFiles = 1;
constexpr int kFolders = 2;
constexpr int kAll = kFiles | kFolders;
}  // namespace FileIteratorMode

// Mode bit of IFileSystem::removeFolder; other bits of the remove modes are
// accepted and have no effect here.
namespace FileRemoveMode {
constexpr int kRecursive = 1;  // remove what the folder holds as well
}  // namespace FileRemoveMode

struct FileInfo {
  static constexpr uint32_t kFolder = 1;

  uint32_t flags = 0;
  int64_t fileSize = 0;  // bytes; 0 for a folder
};
static_assert(sizeof(FileInfo) == 16);
static_assert(offsetof(FileInfo, fileSize) == 8);

// The entries of one folder, sorted by name, as taken when the iterator was made.
class IFileIterator : public IUnknown {
 public:
  // 3: the next entry, a Url of the folder's kind with the entry's path and
  // type; it belongs to the iterator and stays valid until the next call.
  // Null at the end.
  virtual const IUrlBase* nextUrl() = 0;

 protected:
  ~IFileIterator() = default;
};

// The file system. "file" Urls without a host name the files on disk;
// "resource" Urls with an empty host the executable's embedded resources
// (read-only, names compared without regard to case); "memory" Urls files
// held in memory by host and path until removed; "package" Urls the files
// of the package mounted under the host (read-only). Every other Url
// answers as not available (null or false). Operations report failure as
// false or null and never throw.
class IFileSystem : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0xAE66D6FF, 0x7157, 0x4B9B, 0x8A97, 0xB2C80F9DDB8D);

  // 3: a new stream (one reference) over the file, or null. Creating makes
  // missing parent folders, so that a first save into a fresh settings or
  // content folder succeeds. options: none are defined; pass 0.
  virtual IByteStream* openStream(const IUrlBase& url, int mode, int options) = 0;
  virtual bool fileExists(const IUrlBase& url) = 0;                      // 4: file or folder
  virtual bool getFileInfo(FileInfo& info, const IUrlBase& url) = 0;     // 5: info cleared on false
  virtual bool removeFile(const IUrlBase& url, int mode) = 0;            // 6: never a folder
  // 7: gives the file or folder another name in the same folder; newName is
  // one name (no "/", not "." or ".."). Refused when that name is taken.
  virtual bool renameFile(const IUrlBase& url, const IStringObject* newName, int mode) = 0;
  // 8: a new iterator (one reference), or null when the folder cannot be listed.
  virtual IFileIterator* newIterator(const IUrlBase& folder, int mode) = 0;
  virtual bool removeFolder(const IUrlBase& url, int mode) = 0;  // 10: without kRecursive only an empty one
  virtual bool hasCaseInsensitiveNames() = 0;                    // 11
  // 16 and 17: destination is the full new location, which must not exist;
  // a folder is copied with everything in it. mode: none defined; pass 0.
  // progress: not reported by this library; pass null.
  virtual bool moveFile(const IUrlBase& destination, const IUrlBase& source, int mode, IUnknown* progress) = 0;
  virtual bool copyFile(const IUrlBase& destination, const IUrlBase& source, int mode, IUnknown* progress) = 0;

  // What slot 11 answers. Names on this system stay case-sensitive; the
  // switch lets tests run the framework's comparisons under Windows rules.
  virtual void setCaseInsensitiveNames(bool insensitive) = 0;

  // Puts the file source in the place of destination in one step, so that
  // a reader (or a crash) meets either the old file whole or the new one
  // whole: source's content reaches the disk first, then source takes
  // destination's name. Both must lie in the same folder; source must be a
  // file and destination, when it exists, must not be a folder. The new
  // file keeps the old one's mode, and its owner and group where the
  // process may set them. A destination that is a symbolic link stays one:
  // the file it leads to is replaced (source is copied next to that file
  // first when it lies in another folder). False leaves both as they were.
  // mode: none defined; pass 0.
  virtual bool replaceFile(const IUrlBase& destination, const IUrlBase& source, int mode) = 0;
  // Removes the file (never a folder or link) when it was last changed at
  // least minimumAgeSeconds ago: what a writer that died mid-save left.
  virtual bool removeStaleFile(const IUrlBase& url, int minimumAgeSeconds) = 0;

 protected:
  ~IFileSystem() = default;
};

// Text forms of locations for people.
class IFileManager : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0xE8986756, 0x22E8, 0x48F8, 0xB80A, 0x410AFDA7C915);

  // 8: a new string object (one reference), or null without memory.
  // mode 0: the native path of a file Url (the path the system uses; the
  // framework reads it back with setNativePath), else the Url's path;
  // mode 1: the last name of that text, for lists. Other modes read as 0.
  virtual IStringObject* createDisplayString(const IUrlBase& url, int mode) = 0;

 protected:
  ~IFileManager() = default;
};

class IFileUtilities : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0xBFEBA37B, 0x8543, 0x42AC, 0x8161, 0x4BF18B76F424);

  // 3: changes the Url to a name that does not exist yet: unchanged when it
  // does not exist and forceSuffix is false, else " 2", " 3" ... before the
  // extension. False for a Url that the file system cannot reach or when no
  // free name is found.
  virtual bool makeUnique(IFileSystem& fileSystem, IUrlBase& url, bool forceSuffix) = 0;
  // 4: a new string object (one reference) holding the name with every
  // character that a file name on Windows or here cannot hold replaced by
  // "_", and trailing dots and spaces removed; "." and ".." give the empty
  // name. Null without memory.
  virtual IStringObject* createLegalFileName(const IStringObject* name) = 0;

 protected:
  ~IFileUtilities() = default;
};

}  // namespace QEL

QEL_EXPORT QEL::IFileSystem* QELGetFileSystem();
QEL_EXPORT QEL::IFileManager* QELGetFileManager();
QEL_EXPORT QEL::IFileUtilities* QELGetFileUtilities();
