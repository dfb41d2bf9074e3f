#include "core/io/corefilestream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

CoreFileStream::~CoreFileStream() { close(); }

bool CoreFileStream::openWithMode(const CorePath& path, const char* mode) {
  close();
  if (!path.isUsable()) {
    return false;
  }
  FILE* file = std::fopen(path.c_str(), mode);
  if (file == nullptr) {
    return false;
  }
  // fopen opens a folder for reading here; a folder is never a file's content.
  struct stat status {};
  if (fstat(fileno(file), &status) != 0 || S_ISDIR(status.st_mode)) {
    std::fclose(file);
    return false;
  }
  file_ = file;
  return true;
}

bool CoreFileStream::open(const CorePath& path, bool readWrite) {
  close();
  if (!path.isUsable()) {
    return false;
  }
  // Only a regular file is opened. The open does not block, so that a FIFO
  // cannot hold it until some writer comes; a device may never end.
  const int descriptor = ::open(path.c_str(), (readWrite ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NONBLOCK);
  if (descriptor < 0) {
    return false;
  }
  struct stat status {};
  const int flags = fcntl(descriptor, F_GETFL);
  FILE* file = nullptr;
  if (fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) && flags >= 0 &&
      fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) == 0) {
    file = fdopen(descriptor, readWrite ? "r+b" : "rb");
  }
  if (file == nullptr) {
    ::close(descriptor);
    return false;
  }
  file_ = file;
  return true;
}

bool CoreFileStream::create(const CorePath& path) { return openWithMode(path, "w+b"); }

bool CoreFileStream::sync() {
  return file_ != nullptr && std::fflush(file_) == 0 && fsync(fileno(file_)) == 0;
}

bool CoreFileStream::close() {
  if (file_ == nullptr) {
    return true;
  }
  const bool flushed = std::fclose(file_) == 0;
  file_ = nullptr;
  return flushed;
}

int64_t CoreFileStream::size() {
  if (file_ == nullptr) {
    return -1;
  }
  const off_t position = ftello(file_);
  if (position < 0 || fseeko(file_, 0, SEEK_END) != 0) {
    return -1;
  }
  const off_t end = ftello(file_);
  fseeko(file_, position, SEEK_SET);
  return end;
}

int64_t CoreFileStream::tell() { return file_ != nullptr ? static_cast<int64_t>(ftello(file_)) : -1; }

int64_t CoreFileStream::seek(int64_t offset, int origin) {
  static const int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  if (file_ == nullptr || origin < kFromStart || origin > kFromEnd) {
    return -1;
  }
  if (fseeko(file_, static_cast<off_t>(offset), kWhence[origin]) != 0) {
    return -1;
  }
  return tell();
}

int32_t CoreFileStream::read(void* buffer, int32_t count) {
  if (file_ == nullptr || count < 0) {
    return -1;
  }
  const size_t got = std::fread(buffer, 1, static_cast<size_t>(count), file_);
  if (got == 0 && std::ferror(file_) != 0) {
    std::clearerr(file_);
    return -1;
  }
  return static_cast<int32_t>(got);
}

int32_t CoreFileStream::write(const void* data, int32_t count) {
  if (file_ == nullptr || count < 0) {
    return -1;
  }
  const size_t put = std::fwrite(data, 1, static_cast<size_t>(count), file_);
  if (put != static_cast<size_t>(count)) {
    std::clearerr(file_);
    return put == 0 ? -1 : static_cast<int32_t>(put);
  }
  return count;
}
