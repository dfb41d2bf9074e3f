// The plug-in core's file-system service: system folders and the few file
// operations the core needs. It holds no state, so any thread may use it.
#pragma once

#include <cstdint>

#include "core/io/corepath.h"

class CoreFileSystem {
 public:
  // Kinds of getSystemFolder. The names are those of the Windows variables
  // the plug-in was written against; each maps to its Linux counterpart.
  enum FolderKind : int {
    kTemporary = 0,          // TEMP, else TMPDIR, else /tmp
    kApplicationData = 1,    // APPDATA, else XDG_CONFIG_HOME, else ~/.config
    kCommonData = 2,         // PROGRAMDATA, else the first of XDG_CONFIG_DIRS, else /etc/xdg
    kPrograms = 3,           // PROGRAMFILES (no Linux counterpart: empty when unset)
    kPrograms64 = 4,         // PROGRAMFILES
    kExecutable = 5,         // the folder of the running executable
    kCommonPrograms = 6,     // COMMONPROGRAMFILES (empty when unset)
    kHome = 7,               // HOMEDRIVE and HOMEPATH, else HOME
    kWorking = 8,            // the current working folder
  };

  static CoreFileSystem& instance();

  virtual ~CoreFileSystem() = default;
  // Replaces the path by the folder of that kind. Relative values of the
  // variables are ignored (they would move with the working folder); a value
  // longer than a path holds leaves a cut path that no file operation uses.
  // An unknown kind leaves the path as it was.
  virtual void getSystemFolder(CorePath& path, int kind);
  // True when the folder was created; an existing one answers false.
  virtual bool createFolder(const CorePath& path);
  // True when the path names a file that can be opened for reading.
  virtual bool fileExists(const CorePath& path);
  virtual bool isFolder(const CorePath& path);
  // Seconds since 1970 of the last change; 0 when the path does not exist.
  virtual int64_t getModificationTime(const CorePath& path);
  virtual bool removeFile(const CorePath& path);
  // Only an empty folder can be removed.
  virtual bool removeFolder(const CorePath& path);
  // Replaces an existing file at newPath (in one step, so a reader sees
  // either the old or the new file).
  virtual bool rename(const CorePath& oldPath, const CorePath& newPath);
  // Cuts or extends (with zero bytes) an existing file; false for a size of 0
  // or less.
  virtual bool setFileSize(const CorePath& path, int64_t size);
};
