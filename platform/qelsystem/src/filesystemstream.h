// A byte stream over an open file.
#pragma once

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

 protected:
  void* otherInterface(const UID& requested) override;

 private:
  FileSystemStream(int descriptor, bool readable, bool writable)
      : descriptor_(descriptor), readable_(readable), writable_(writable) {}
  ~FileSystemStream() override;

  const int descriptor_;
  const bool readable_;
  const bool writable_;
};

}  // namespace QEL
