#include "filesystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <system_error>

#include "embeddedresources.h"
#include "filesystemiterator.h"
#include "filesystempaths.h"
#include "filesystemstream.h"
#include "memoryfiles.h"
#include "packagehandler.h"
#include "problemreport.h"

namespace QEL {

namespace fs = std::filesystem;

namespace {

bool localPath(const IUrlBase& url, fs::path& path) {
  std::string text;
  if (!FileSystemPaths::localPathOf(url, text)) {
    return false;
  }
  path = fs::path(text);
  return true;
}

bool takesName(const fs::path& path) {
  std::error_code error;
  // A dangling symbolic link still takes the name.
  return fs::exists(fs::symlink_status(path, error));
}

// Folder operations on "/" (however it is spelt) would reach the whole system.
bool isRoot(const fs::path& path) { return path.lexically_normal() == path.root_path(); }

// Whether inner lies in outer or is outer, after following links, so that a
// folder is never copied or moved into itself.
bool liesWithin(const fs::path& inner, const fs::path& outer) {
  std::error_code error;
  const fs::path a = fs::weakly_canonical(inner, error);
  if (error) {
    return true;  // undecidable: treat as the unsafe case
  }
  const fs::path b = fs::weakly_canonical(outer, error);
  if (error) {
    return true;
  }
  auto at = a.begin();
  for (auto part = b.begin(); part != b.end(); ++part, ++at) {
    if (part->empty()) {
      continue;  // the empty last element of a path ending in "/"
    }
    if (at == a.end() || *at != *part) {
      return false;
    }
  }
  return true;
}

bool copyTree(const fs::path& destination, const fs::path& source) {
  std::error_code error;
  const fs::file_status status = fs::symlink_status(source, error);
  if (error) {
    return false;
  }
  if (fs::is_directory(status)) {
    fs::copy(source, destination, fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
  } else if (fs::is_symlink(status)) {
    fs::copy_symlink(source, destination, error);
  } else {
    fs::copy_file(source, destination, fs::copy_options::none, error);
  }
  if (error) {
    // Nothing half-copied is left behind under the new name.
    std::error_code ignored;
    fs::remove_all(destination, ignored);
    return false;
  }
  return true;
}

// Both ends of a move or copy: the source exists, the destination does not,
// and a folder never goes into itself.
bool transferEnds(const IUrlBase& destination, const IUrlBase& source, fs::path& to, fs::path& from) {
  if (!localPath(destination, to) || !localPath(source, from)) {
    return false;
  }
  return takesName(from) && !takesName(to) && !isRoot(from) && !liesWithin(to, from);
}

// Brings what was written to the file (or a folder's entries) to the disk;
// fsync reaches every byte of the file, whichever descriptor wrote it.
bool syncToDisk(const fs::path& path, int openFlags) {
  int descriptor = -1;
  do {
    descriptor = ::open(path.c_str(), openFlags | O_CLOEXEC);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) {
    return false;
  }
  int result = 0;
  do {
    result = ::fsync(descriptor);
  } while (result != 0 && errno == EINTR);
  ::close(descriptor);
  return result == 0;
}

// The store that answers for a Url that names no file on disk, or null.
// For a package Url, package holds the mounted package (one reference) for
// the length of the call, so that an unmount meanwhile cannot free it.
IFileSystem* storeFor(const IUrlBase& url, IPackage*& package) {
  package = nullptr;
  if (url.isNativePath()) {
    return nullptr;
  }
  // Longer protocols are none of these.
  char protocol[16] = "";
  url.getProtocolText(protocol, sizeof protocol);
  if (std::strcmp(protocol, "resource") == 0) {
    return &EmbeddedResources::instance();
  }
  if (std::strcmp(protocol, "memory") == 0) {
    return &MemoryFiles::instance();
  }
  if (std::strcmp(protocol, "package") != 0) {
    return nullptr;
  }
  std::string host(1024, '\0');
  url.getHostText(host.data(), int(host.size()));
  host.resize(std::strlen(host.c_str()));
  package = PackageMounts::find(host);
  return package != nullptr ? package->getFileSystem() : nullptr;
}

// Runs the operation on the store of a Url that names no file on disk;
// false when the Url is a disk file's, so the caller takes its own road.
template <class Result, class Operation>
bool inStore(const IUrlBase& url, Result& result, Operation operation) {
  IPackage* package = nullptr;
  IFileSystem* store = storeFor(url, package);
  if (store == nullptr) {
    if (package != nullptr) {
      package->release();
    }
    return false;
  }
  result = operation(*store);
  if (package != nullptr) {
    package->release();
  }
  return true;
}

}  // namespace

FileSystem& FileSystem::instance() {
  // Deliberately leaked: framework objects may reach the file system from
  // exit handlers that run after the static destructors.
  static FileSystem* const fileSystem = new FileSystem();
  return *fileSystem;
}

tresult FileSystem::queryInterface(const UID& requested, void** obj) {
  if (obj == nullptr) {
    return kNoInterface;
  }
  if (requested == kIUnknownUID || requested == IFileSystem::iid) {
    *obj = static_cast<IFileSystem*>(this);
    return kResultOk;
  }
  *obj = nullptr;
  return kNoInterface;
}

IByteStream* FileSystem::openStream(const IUrlBase& url, int mode, int /*options*/) {
  IByteStream* stored = nullptr;
  if (inStore(url, stored, [&](IFileSystem& store) { return store.openStream(url, mode, 0); })) {
    return stored;
  }
  fs::path path;
  if (!localPath(url, path)) {
    return nullptr;
  }
  if ((mode & FileOpenMode::kCreate) != 0 && (mode & FileOpenMode::kWrite) != 0) {
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    // A failure shows when the file itself cannot be opened.
  }
  return FileSystemStream::open(path.c_str(), mode);
}

bool FileSystem::fileExists(const IUrlBase& url) {
  bool stored = false;
  if (inStore(url, stored, [&](IFileSystem& store) { return store.fileExists(url); })) {
    return stored;
  }
  fs::path path;
  return localPath(url, path) && takesName(path);
}

bool FileSystem::getFileInfo(FileInfo& info, const IUrlBase& url) {
  info = FileInfo{};
  bool stored = false;
  if (inStore(url, stored, [&](IFileSystem& store) { return store.getFileInfo(info, url); })) {
    return stored;
  }
  fs::path path;
  if (!localPath(url, path)) {
    return false;
  }
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  if (error || !fs::exists(status)) {
    return false;
  }
  if (fs::is_directory(status)) {
    info.flags = FileInfo::kFolder;
    return true;
  }
  const uintmax_t size = fs::file_size(path, error);
  info.fileSize = error ? 0 : int64_t(size);
  return true;
}

bool FileSystem::removeFile(const IUrlBase& url, int /*mode*/) {
  bool stored = false;
  if (inStore(url, stored, [&](IFileSystem& store) { return store.removeFile(url, 0); })) {
    return stored;
  }
  fs::path path;
  if (!localPath(url, path)) {
    return false;
  }
  std::error_code error;
  const fs::file_status status = fs::symlink_status(path, error);
  if (error || !fs::exists(status) || fs::is_directory(status)) {
    return false;
  }
  return fs::remove(path, error) && !error;
}

bool FileSystem::renameFile(const IUrlBase& url, const IStringObject* newName, int /*mode*/) {
  const std::string name = FileSystemPaths::utf8Of(newName);
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
      name.find('\0') != std::string::npos) {
    return false;
  }
  fs::path from;
  if (!localPath(url, from) || !takesName(from) || isRoot(from)) {
    return false;
  }
  const fs::path to = from.parent_path() / name;
  if (to == from) {
    return true;
  }
  if (takesName(to)) {
    return false;
  }
  std::error_code error;
  fs::rename(from, to, error);
  return !error;
}

namespace {

// The path with its folder part resolved as the kernel resolves it: a ".."
// after a linked folder leads to the parent of where that link leads, not to
// the parent of the link's name.
fs::path inRealFolder(const fs::path& path, std::error_code& error) {
  const fs::path name = path.filename();
  if (name.empty() || name == "." || name == "..") {
    return fs::weakly_canonical(path, error);
  }
  return fs::weakly_canonical(path.parent_path(), error) / name;
}

// Where a chain of symbolic links ends (the path itself when it is none),
// also when the last link dangles. False for a loop or a chain too long to
// follow.
bool followLinks(const fs::path& path, fs::path& target) {
  target = path;
  std::error_code error;
  for (int hops = 0; hops < 40; ++hops) {
    if (!fs::is_symlink(fs::symlink_status(target, error))) {
      target = target.lexically_normal();
      return true;
    }
    const fs::path next = fs::read_symlink(target, error);
    if (error) {
      return false;
    }
    target = inRealFolder(next.is_absolute() ? next : target.parent_path() / next, error);
    if (error) {
      return false;
    }
  }
  return false;
}

// A save puts a plain file in place of a plain file, or of nothing. Through a
// link it reaches only the user's own files: a link must not make the user's
// save overwrite a device, a pipe or someone else's file.
bool mayBeReplaced(const fs::path& target, bool throughLink, std::string& problem) {
  struct stat info {};
  if (::lstat(target.c_str(), &info) != 0) {
    if (errno == ENOENT) {
      return true;
    }
    problem = target.string() + " cannot be reached";
    return false;
  }
  if (!S_ISREG(info.st_mode)) {
    problem = (throughLink ? "its link leads to " : "") + target.string() + ", which is not a plain file";
    return false;
  }
  if (throughLink && info.st_uid != ::geteuid()) {
    problem = "its link leads to " + target.string() + ", which belongs to another user";
    return false;
  }
  return true;
}

// Gives the new file the mode (and, where the process may, the owner and
// group) of the file it replaces, so that a private file stays private.
bool takeOverAttributes(const fs::path& newFile, const fs::path& oldFile) {
  struct stat old {};
  if (::stat(oldFile.c_str(), &old) != 0) {
    return errno == ENOENT;  // nothing to replace: the new file keeps its own
  }
  struct stat current {};
  if (::stat(newFile.c_str(), &current) != 0) {
    return false;
  }
  if ((current.st_uid != old.st_uid || current.st_gid != old.st_gid) &&
      ::chown(newFile.c_str(), old.st_uid, old.st_gid) != 0) {
    // Only the owner's own files can be given back to them; another
    // group of the process's user still can be.
    if (current.st_gid != old.st_gid) {
      [[maybe_unused]] const int ignored = ::chown(newFile.c_str(), static_cast<uid_t>(-1), old.st_gid);
    }
  }
  return ::chmod(newFile.c_str(), old.st_mode & 07777) == 0;
}

// Copies source to a new file in folder under source's name; false when
// that name is taken or the copy fails (nothing is left behind then).
bool copyInto(const fs::path& source, const fs::path& folder, fs::path& copy) {
  copy = folder / source.filename();
  std::error_code error;
  if (!fs::copy_file(source, copy, fs::copy_options::none, error) || error) {
    if (error != std::errc::file_exists) {
      std::error_code ignored;
      fs::remove(copy, ignored);
    }
    return false;
  }
  return true;
}

}  // namespace

bool FileSystem::replaceFile(const IUrlBase& destination, const IUrlBase& source, int /*mode*/) {
  fs::path named;
  fs::path from;
  if (!localPath(destination, named) || !localPath(source, from)) {
    return false;
  }
  std::error_code error;
  if (!fs::is_regular_file(fs::symlink_status(from, error))) {
    return false;
  }
  // rename replaces in one step only within one file system; one folder is
  // the simple guarantee of that.
  const fs::path folder = from.parent_path().lexically_normal();
  if (folder != named.parent_path().lexically_normal() || from.filename() == named.filename() ||
      named.filename().empty()) {
    return false;
  }
  // A symbolic link stays: the file it leads to is what gets replaced.
  fs::path to;
  if (!followLinks(named, to) || fs::is_directory(fs::symlink_status(to, error))) {
    return false;
  }
  if (std::string problem; !mayBeReplaced(to, to != named.lexically_normal(), problem)) {
    ProblemReport::warn("The file " + named.string() + " is not saved: " + problem + ".");
    return false;
  }
  // Its stream may have taken the last bytes without getting them to the
  // file: a half document must not replace a whole one.
  if (!FileSystemStream::closedComplete(from.c_str())) {
    return false;
  }
  fs::path placed = from;
  const bool elsewhere = to.parent_path().lexically_normal() != folder;
  if (elsewhere && !copyInto(from, to.parent_path(), placed)) {
    return false;
  }
  auto giveUp = [&] {
    if (elsewhere) {
      std::error_code ignored;
      fs::remove(placed, ignored);
    }
    return false;
  };
  if (!takeOverAttributes(placed, to)) {
    return giveUp();
  }
  // Without this a crash soon after the rename could leave the new name on
  // an empty file, and the old content gone.
  if (!syncToDisk(placed, O_RDONLY)) {
    return giveUp();
  }
  if (::rename(placed.c_str(), to.c_str()) != 0) {
    return giveUp();
  }
  if (elsewhere) {
    fs::remove(from, error);
  }
  // Makes the new name itself durable; the replacement stands either way.
  const fs::path targetFolder = to.parent_path();
  syncToDisk(targetFolder.empty() ? fs::path(".") : targetFolder, O_RDONLY | O_DIRECTORY);
  return true;
}

bool FileSystem::removeStaleFile(const IUrlBase& url, int minimumAgeSeconds) {
  fs::path path;
  if (!localPath(url, path)) {
    return false;
  }
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    return false;
  }
  const time_t now = ::time(nullptr);
  if (now - info.st_mtime < minimumAgeSeconds) {
    return false;
  }
  return ::unlink(path.c_str()) == 0;
}

IFileIterator* FileSystem::newIterator(const IUrlBase& folder, int mode) {
  std::string path;
  if (!FileSystemPaths::localPathOf(folder, path)) {
    return nullptr;
  }
  return FileSystemIterator::create(folder, path, mode);
}

bool FileSystem::removeFolder(const IUrlBase& url, int mode) {
  fs::path path;
  if (!localPath(url, path) || isRoot(path)) {
    return false;
  }
  std::error_code error;
  if (!fs::is_directory(fs::symlink_status(path, error)) || error) {
    return false;
  }
  if ((mode & FileRemoveMode::kRecursive) != 0) {
    fs::remove_all(path, error);
    return !error;
  }
  return fs::remove(path, error) && !error;
}

bool FileSystem::moveFile(const IUrlBase& destination, const IUrlBase& source, int /*mode*/,
                          IUnknown* /*progress*/) {
  fs::path to;
  fs::path from;
  if (!transferEnds(destination, source, to, from)) {
    return false;
  }
  std::error_code error;
  fs::rename(from, to, error);
  if (!error) {
    return true;
  }
  if (error != std::errc::cross_device_link) {
    return false;
  }
  // Another file system: copy, then remove the source only once the copy is whole.
  if (!copyTree(to, from)) {
    return false;
  }
  fs::remove_all(from, error);
  return !error;
}

bool FileSystem::copyFile(const IUrlBase& destination, const IUrlBase& source, int /*mode*/,
                          IUnknown* /*progress*/) {
  fs::path to;
  fs::path from;
  return transferEnds(destination, source, to, from) && copyTree(to, from);
}

}  // namespace QEL

QEL_EXPORT QEL::IFileSystem* QELGetFileSystem() { return &QEL::FileSystem::instance(); }
