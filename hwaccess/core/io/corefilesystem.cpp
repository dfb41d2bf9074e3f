/*
 * Finds the system folders and carries out small file operations through POSIX calls.
 * getSystemFolder() picks the source for a kind, takes the text from environment variables, /proc
 * or the working directory, and assigns it to the caller's path. When nothing is found and no
 * default applies, the text is empty and the path becomes unusable. The file operations refuse an
 * unusable path before its name reaches the system and answer false or 0.
 */
#include "core/io/corefilesystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/io/corefilestream.h"

namespace {

bool isAbsolute(std::string_view path) { return !path.empty() && path.front() == '/'; }

// The variable's value when set to an absolute path, else the empty text.
std::string absoluteVariable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && isAbsolute(value) ? std::string(value) : std::string();
}

std::string firstOf(std::initializer_list<const char*> names) {
  for (const char* name : names) {
    std::string value = absoluteVariable(name);
    if (!value.empty()) {
      return value;
    }
  }
  return {};
}

std::string firstConfigDir() {
  const char* list = std::getenv("XDG_CONFIG_DIRS");
  std::string_view rest = list != nullptr ? list : "";
  while (!rest.empty()) {
    const size_t colon = rest.find(':');
    // Without a colon the count is npos and the entry is all that remains. For
    // "conf:/opt/xdg:/etc/xdg" the relative "conf" is skipped and "/opt/xdg" returned.
    const std::string_view entry = rest.substr(0, colon);
    if (isAbsolute(entry)) {
      return std::string(entry);
    }
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
  }
  return "/etc/xdg";
}

std::string executableFolder() {
  std::string buffer(4096, '\0');
  const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
  // readlink cuts a long target silently and adds no terminator, so a result that fills the buffer
  // may be incomplete and counts as a failure.
  if (length <= 0 || static_cast<size_t>(length) >= buffer.size()) {
    return {};
  }
  buffer.resize(static_cast<size_t>(length));
  const size_t slash = buffer.rfind('/');
  return slash == std::string::npos ? std::string() : buffer.substr(0, slash);
}

std::string workingFolder() {
  std::string buffer(4096, '\0');
  // Going through c_str() drops the unused zero bytes of the buffer; a folder name too long for it
  // makes getcwd fail and gives empty text.
  return getcwd(buffer.data(), buffer.size()) != nullptr ? std::string(buffer.c_str()) : std::string();
}

std::string homeFolder() {
  const char* drive = std::getenv("HOMEDRIVE");
  const char* path = std::getenv("HOMEPATH");
  // One of the two variables is enough to rule out HOME, even if the joined text is then rejected:
  // "C:" with "\Users" gives empty text, while HOMEPATH "/home/u" alone is accepted.
  if (drive != nullptr || path != nullptr) {
    std::string joined = std::string(drive != nullptr ? drive : "") + (path != nullptr ? path : "");
    return isAbsolute(joined) ? joined : std::string();
  }
  return absoluteVariable("HOME");
}

}  // namespace

CoreFileSystem& CoreFileSystem::instance() {
  static CoreFileSystem fileSystem;
  return fileSystem;
}

void CoreFileSystem::getSystemFolder(CorePath& path, int kind) {
  std::string folder;
  switch (kind) {
    case kTemporary:
      folder = firstOf({"TEMP", "TMPDIR"});
      if (folder.empty()) {
        folder = "/tmp";
      }
      break;
    case kApplicationData:
      folder = firstOf({"APPDATA", "XDG_CONFIG_HOME"});
      if (folder.empty()) {
        const std::string home = absoluteVariable("HOME");
        // An empty home stays empty; appending to it would yield "/.config" at the root.
        folder = home.empty() ? home : home + "/.config";
      }
      break;
    case kCommonData:
      folder = absoluteVariable("PROGRAMDATA");
      if (folder.empty()) {
        folder = firstConfigDir();
      }
      break;
    case kPrograms:
    case kPrograms64:
      folder = absoluteVariable("PROGRAMFILES");
      break;
    case kExecutable:
      folder = executableFolder();
      break;
    case kCommonPrograms:
      folder = absoluteVariable("COMMONPROGRAMFILES");
      break;
    case kHome:
      folder = homeFolder();
      break;
    case kWorking:
      folder = workingFolder();
      break;
    default:
      return;
  }
  path.assign(folder);
}

bool CoreFileSystem::createFolder(const CorePath& path) {
  // Creates the last component only, so the parent must exist; the process's umask narrows the
  // mode.
  return path.isUsable() && mkdir(path.c_str(), 0777) == 0;
}

bool CoreFileSystem::fileExists(const CorePath& path) {
  CoreFileStream file;
  // Opening through CoreFileStream limits the answer to readable regular files, so a folder or
  // FIFO gives false. The destructor closes the file again.
  return file.open(path);
}

bool CoreFileSystem::isFolder(const CorePath& path) {
  struct stat status {};
  return path.isUsable() && stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

int64_t CoreFileSystem::getModificationTime(const CorePath& path) {
  struct stat status {};
  if (!path.isUsable() || stat(path.c_str(), &status) != 0) {
    return 0;
  }
  return static_cast<int64_t>(status.st_mtime);
}

// unlink removes a symbolic link itself, not the file it leads to.
bool CoreFileSystem::removeFile(const CorePath& path) { return path.isUsable() && unlink(path.c_str()) == 0; }

bool CoreFileSystem::removeFolder(const CorePath& path) { return path.isUsable() && rmdir(path.c_str()) == 0; }

bool CoreFileSystem::rename(const CorePath& oldPath, const CorePath& newPath) {
  return oldPath.isUsable() && newPath.isUsable() && std::rename(oldPath.c_str(), newPath.c_str()) == 0;
}

bool CoreFileSystem::setFileSize(const CorePath& path, int64_t size) {
  if (size <= 0 || !path.isUsable()) {
    return false;
  }
  // Without O_CREAT a missing file is an error and is not created.
  const int descriptor = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (descriptor < 0) {
    return false;
  }
  const bool changed = ftruncate(descriptor, static_cast<off_t>(size)) == 0;
  // The close comes first so that the descriptor is released even when ftruncate failed.
  return ::close(descriptor) == 0 && changed;
}
