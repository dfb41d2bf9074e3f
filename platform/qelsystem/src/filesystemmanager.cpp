/*
 * Builds the display text of a Url and exports access to the one manager that does so.
 */
#include "filesystemmanager.h"

#include <string>

#include "filesystempaths.h"

namespace QEL {

FileSystemManager& FileSystemManager::instance() {
  // Never deleted, so the reference stays valid during static destruction.
  static FileSystemManager* const manager = new FileSystemManager();
  return *manager;
}

tresult FileSystemManager::queryInterface(const UID& requested, void** obj) {
  if (obj == nullptr) {
    return kNoInterface;
  }
  if (requested == kIUnknownUID || requested == IFileManager::iid) {
    *obj = static_cast<IFileManager*>(this);
    return kResultOk;
  }
  *obj = nullptr;
  return kNoInterface;
}

IStringObject* FileSystemManager::createDisplayString(const IUrlBase& url, int mode) {
  std::string text;
  // A file Url shows the path the system uses; any other shows its path as written.
  if (!FileSystemPaths::localPathOf(url, text)) {
    // The result can be ignored: on failure text stays empty, which yields an empty string object.
    FileSystemPaths::pathTextOf(url, text);
  }
  // Mode 1 keeps the last name: "/a/b.txt" gives "b.txt", "/a/" gives "".
  if (mode == 1) {
    return FileSystemPaths::newStringObject(FileSystemPaths::lastNameOf(text));
  }
  return FileSystemPaths::newStringObject(text);
}

}  // namespace QEL

QEL_EXPORT QEL::IFileManager* QELGetFileManager() { return &QEL::FileSystemManager::instance(); }
