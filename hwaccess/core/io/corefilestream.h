// A CoreStream over one C runtime file.
#pragma once

#include <cstdio>

#include "core/io/corepath.h"
#include "core/io/corestream.h"

class CoreFileStream final : public CoreStream {
 public:
  CoreFileStream() = default;
  ~CoreFileStream() override;

  // Opens an existing regular file for reading ("rb"), or for reading and
  // writing ("r+b"). Folders, FIFOs, devices, empty and cut paths are refused.
  bool open(const CorePath& path, bool readWrite = false);
  // Creates the file or empties an existing regular one, for reading and
  // writing ("w+b"); a link is followed only to a regular file.
  bool create(const CorePath& path);
  // Pushes everything written so far to the disk itself, so that a rename
  // that follows never exposes a file whose bytes were not stored.
  bool sync();
  // Flushes and closes; false when buffered bytes could not be written.
  bool close();
  bool isOpen() const { return file_ != nullptr; }
  // The length in bytes, the position left where it was; -1 when closed.
  int64_t size();

  int64_t tell() override;
  int64_t seek(int64_t offset, int origin) override;
  int32_t read(void* buffer, int32_t count) override;
  int32_t write(const void* data, int32_t count) override;

 private:
  // open(2) flags, and the matching fdopen mode.
  bool openRegular(const CorePath& path, int flags, const char* mode);

  FILE* file_ = nullptr;
};
