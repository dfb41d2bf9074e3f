// A byte stream over an open file.
#pragma once

#include <sys/types.h>

#include <memory>

#include "qel/bytestream.h"
#include "qel/refcountedobject.h"

namespace QEL {

class FileSystemStream final : public RefCountedObject<IByteStream> {
 public:
  // A stream over the regular file at path, opened in the FileOpenMode
  // bits; null when it cannot be opened. Anything but a regular file
  // (folder, device, pipe) is refused, so a read can never block or wander.
  static FileSystemStream* open(const char* path, int mode);

  int read(void* destination, int count) override;
  int write(const void* source, int count) override;
  int tell() override;
  bool isSeekable() override { return true; }
  int seek(int offset, int mode) override;
  void* getData() override { return nullptr; }
  int getLength() override;
  bool setLength(int length) override;
  // The file takes its space as it is written; true when writing is allowed.
  bool allocate(int size) override;

  // False when the file at path was closed with written bytes that never
  // reached it: such a file must not be put in place of another.
  static bool closedComplete(const char* path);

 protected:
  void* otherInterface(const UID& requested) override;

 private:
  FileSystemStream(int descriptor, bool readable, bool writable, dev_t device, ino_t inode)
      : descriptor_(descriptor), readable_(readable), writable_(writable), device_(device), inode_(inode) {}
  ~FileSystemStream() override;

  // Writers hand over a document token by token; a system call per token
  // costs far more than the bytes. Everything but a write empties the buffer
  // first, so reads, positions and lengths see what was written.
  static constexpr int kBufferSize = 64 * 1024;
  bool flush();
  int writeThrough(const char* source, int count);

  const int descriptor_;
  const bool readable_;
  const bool writable_;
  const dev_t device_;
  const ino_t inode_;
  std::unique_ptr<char[]> buffer_;
  int buffered_ = 0;
  // A write that failed after its bytes were taken into the buffer.
  bool lost_ = false;
};

}  // namespace QEL
